/*
 * Checks the bytes of a multipart form body and the device that streams them. The body tests
 * compare the head (text fields and the file part's headers) and the tail (closing boundary) with
 * literal text under a fixed boundary. The stream tests write real files into a temporary tree,
 * read the stream to its end in chunks and expect head, file content and tail in that order.
 * Failures are expected in two places: from the constructor when the file can't be opened, and
 * during reading when its size changes.
 */
#include "api/Failure.h"
#include "api/MultipartBody.h"
#include "api/MultipartStream.h"

#include "support/TempTree.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <QList>

#include <gtest/gtest.h>

namespace {

// Has the same form as a random one: a prefix of 19 characters and 51 more, 70 in all, which is
// the longest boundary that MIME allows.
const QByteArray boundary = "tarvik-client-form-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO";

// The whole body the stream gives, read in small pieces as a sender would.
QByteArray drain(MultipartStream& stream, qint64 chunk = 7) {
    QByteArray all;
    QByteArray buffer(chunk, '\0');
    // Only a negative result ends the loop, and it stands for the end of the body as well as for a
    // failed read. A caller that cares about the difference has to ask the stream afterwards.
    while (true) {
        const qint64 n = stream.read(buffer.data(), chunk);
        if (n < 0) {
            break;
        }
        all.append(buffer.constData(), n);
    }
    return all;
}

TEST(MultipartBody, BoundaryIsFreshAndFromTheAlphabet) {
    const QRegularExpression shape(QStringLiteral("^tarvik-client-form-[-+_.0-9A-Za-z]{51}$"));
    QSet<QByteArray> seen;
    for (int i = 0; i < 50; ++i) {
        const QByteArray b = MultipartBody::randomBoundary();
        EXPECT_EQ(b.size(), 70);
        EXPECT_TRUE(shape.match(QString::fromLatin1(b)).hasMatch()) << b.constData();
        seen.insert(b);
    }
    EXPECT_EQ(seen.size(), 50);
}

TEST(MultipartBody, TextFields) {
    // These two headers are expected for an empty value and for one with characters outside ASCII.
    // Plain ASCII goes without them, even with a line break or the control character 7F in it.
    const QByteArray textHeaders =
        "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n";
    const QList<std::pair<QString, QByteArray>> cases{
        {"", textHeaders + "\r\n\r\n"},
        {"hello world", "\r\nhello world\r\n"},
        {"~!\"\x7F", "\r\n~!\"\x7F\r\n"},
        {QStringLiteral("caf\u00E9"), textHeaders + "\r\ncaf\xC3\xA9\r\n"},
        {QStringLiteral("\U0001F600"), textHeaders + "\r\n\xF0\x9F\x98\x80\r\n"},
        {"line\r\nbreak", "\r\nline\r\nbreak\r\n"},
    };
    for (const auto& [value, part] : cases) {
        SCOPED_TRACE(value.toStdString());
        const MultipartBody body(boundary, {{QStringLiteral("text"), value}}, std::nullopt);
        EXPECT_EQ(body.head(),
                  "--" + boundary + "\r\ncontent-disposition: form-data; name=\"text\"\r\n" + part);
        // No line break comes before the closing boundary here, because the last text part already
        // ended with its own.
        EXPECT_EQ(body.tail(), "--" + boundary + "--\r\n");
    }
}

TEST(MultipartBody, EscapesNames) {
    // A lone CR, a lone LF and a CRLF pair each become one %0D%0A, so "\n\r" counts as two breaks
    // and gives it twice. A percent sign stays as it is, which means the escaped form can't be
    // turned back into the name with certainty.
    const QList<std::pair<QString, QByteArray>> cases{
        {"plain", "plain"},
        {"a\r\nb", "a%0D%0Ab"},
        {"a\rb\nc", "a%0D%0Ab%0D%0Ac"},
        {"a\n\rb", "a%0D%0A%0D%0Ab"},
        {"say \"hi\"", "say %22hi%22"},
        {"100%;\\ '", "100%;\\ '"},
        {QStringLiteral("r\u00E9sum\u00E9 \u65E5\u672C"), "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const auto& [name, escaped] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(MultipartBody::escapeName(name), escaped);
    }
}

TEST(MultipartBody, FieldsInOrderThenTheFile) {
    // The null string must be written like an empty one, with the text headers. Of the file's path
    // only the last component may reach the body, escaped by the same rules as a field name.
    const MultipartBody body(
        boundary, {{QStringLiteral("personId"), QStringLiteral("7")}, {QStringLiteral("na\"me"), QString()}},
        MultipartBody::FilePart{QStringLiteral("media"),
                                QStringLiteral("/tmp/x/my \"voice\"\nnote \u00E9.m4a")});
    const QByteArray d = "--" + boundary + "\r\n";
    EXPECT_EQ(body.head(),
              d + "content-disposition: form-data; name=\"personId\"\r\n\r\n7\r\n" + d +
                  "content-disposition: form-data; name=\"na%22me\"\r\n"
                  "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n"
                  "\r\n\r\n" +
                  d +
                  "content-type: application/octet-stream\r\n"
                  "content-disposition: form-data; name=\"media\"; "
                  "filename=\"my %22voice%22%0D%0Anote \xC3\xA9.m4a\"\r\n\r\n");
    // File content has no line break of its own at the end, so with a file the tail has to begin
    // with one.
    EXPECT_EQ(body.tail(), "\r\n--" + boundary + "--\r\n");
    EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=" + boundary);
}

TEST(MultipartStream, StreamsHeadFileAndTail) {
    TempTree tree;
    QByteArray content;
    // The factor is odd, so the low byte runs through all 256 values, CR, LF and NUL among them,
    // before it repeats.
    for (int i = 0; i < 70000; ++i) {
        content.append(char(i * 31));
    }
    const QString path = tree.write(QStringLiteral("a b.bin"), content);
    // The sizes go from single bytes, which stop at each seam between head, file and tail, to 1
    // MiB, which is more than the whole body.
    for (const qint64 chunk : {1, 7, 16384, 1 << 20}) {
        SCOPED_TRACE(chunk);
        MultipartStream stream(MultipartBody(boundary, {{QStringLiteral("k"), QStringLiteral("v")}},
                                             MultipartBody::FilePart{"media", path}));
        const QByteArray expected = stream.body().head() + content + stream.body().tail();
        EXPECT_EQ(stream.contentLength(), expected.size());
        EXPECT_TRUE(stream.isSequential());
        EXPECT_EQ(stream.bytesAvailable(), expected.size());
        EXPECT_EQ(drain(stream, chunk), expected);
        EXPECT_EQ(stream.bytesAvailable(), 0);
        EXPECT_NO_THROW(stream.rethrowFailure());
    }
}

TEST(MultipartStream, WithoutFileAndEmptyFile) {
    TempTree tree;
    MultipartStream noFile(
        MultipartBody(boundary, {{QStringLiteral("k"), QStringLiteral("v")}}, std::nullopt));
    EXPECT_EQ(drain(noFile), noFile.body().head() + noFile.body().tail());

    MultipartStream empty(MultipartBody(boundary, {}, MultipartBody::FilePart{"media", tree.write("empty")}));
    // The tail adds 2 for the line break, 70 for the boundary and 6 for the dashes and the last
    // line break, 78 in all.
    EXPECT_EQ(empty.contentLength(), empty.body().head().size() + 2 + boundary.size() + 6);
    EXPECT_EQ(drain(empty), empty.body().head() + empty.body().tail());
}

TEST(MultipartStream, FileThatCannotBeOpenedFailsAtOnce) {
    TempTree tree;
    tree.mkdirs(QStringLiteral("dir"));
    const QString unreadable = tree.write(QStringLiteral("secret"), "x");
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    const bool root = QFile(unreadable).open(QIODevice::ReadOnly); // root reads anything
    for (const QString& path :
         {tree.path(QStringLiteral("missing.png")), tree.path(QStringLiteral("dir")), unreadable}) {
        // Permissions don't stop root from reading, so the unreadable file proves nothing there
        // and is left out.
        if (path == unreadable && root) {
            continue;
        }
        SCOPED_TRACE(path.toStdString());
        try {
            // The constructor itself must throw, before a single byte could be sent.
            MultipartStream stream(MultipartBody(boundary, {}, MultipartBody::FilePart{"media", path}));
            FAIL() << "opened";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.text().startsWith(
                QStringLiteral("FileSystemException: Cannot open file, path = '") + path + QLatin1Char('\'')))
                << failure.what();
        }
    }
}

TEST(MultipartStream, FileThatChangesSizeWhileSentFails) {
    TempTree tree;
    // One replacement is shorter than the 100000 bytes first written and one is longer; both must
    // be noticed.
    for (const QByteArray& replacement : {QByteArray("short"), QByteArray(200000, 'y')}) {
        SCOPED_TRACE(replacement.size());
        const QString path = tree.write(QStringLiteral("f"), QByteArray(100000, 'x'));
        MultipartStream stream(MultipartBody(boundary, {}, MultipartBody::FilePart{"media", path}));
        int failed = 0;
        QObject::connect(&stream, &MultipartStream::failed, [&] { ++failed; });
        QByteArray first(1000, '\0');
        // The stream has to be in use before the file changes, or the new size would simply be the
        // one it starts with.
        ASSERT_EQ(stream.read(first.data(), first.size()), 1000);
        QFile file(path);
        // Truncating rewrites the same file that the stream works on, where putting a new file in
        // its place could leave the old content readable.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(replacement);
        file.close();
        const QByteArray rest = drain(stream, 4096);
        // The body must stay shorter than the announced length, so that a receiver can't take it
        // for complete.
        EXPECT_LT(1000 + rest.size(), stream.contentLength());
        EXPECT_EQ(failed, 1);
        try {
            stream.rethrowFailure();
            FAIL() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.text().startsWith(QStringLiteral("FileSystemException: Cannot read file")))
                << failure.what();
        }
    }
}

TEST(MultipartStream, ResetStartsOver) {
    TempTree tree;
    const QString path = tree.write(QStringLiteral("f"), "content");
    MultipartStream stream(MultipartBody(boundary, {}, MultipartBody::FilePart{"media", path}));
    const QByteArray once = drain(stream);
    // Reset comes after a full read, so it has to rewind head, file and tail together.
    ASSERT_TRUE(stream.reset());
    EXPECT_EQ(drain(stream, 3), once);
}

} // namespace
