/*
 * Feeds raw HTTP/1.x bytes to HttpReplyParser and checks its state, the reply it builds and the
 * error it names. The parser takes bytes through feed and learns through finish that the
 * connection has ended; it stays Incomplete until it is Complete or Invalid, and neither of those
 * changes afterwards. The tables of valid and broken replies run through splits and parsed, so
 * each row is tried in three divisions of the same bytes. The remaining tests look at when the
 * state changes.
 */
#include "api/HttpReplyParser.h"

#include <QList>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using State = HttpReplyParser::State;

// The same bytes whole, one at a time, and in uneven pieces, so that no field depends on where
// the network happened to split it.
QList<QList<QByteArray>> splits(const QByteArray& raw) {
    // One byte per piece puts a boundary at every possible place, such as between a carriage
    // return and its line feed.
    QList<QByteArray> single;
    for (const char c : raw) {
        single.append(QByteArray(1, c));
    }
    QList<QByteArray> uneven;
    // The piece sizes run 1, 3, 5, 7, 2, 4, 6, 8 and then go on from 3. The position advances by
    // the old step before the next one is worked out, so no byte is skipped or repeated, and mid
    // shortens the last piece at the end of the data.
    for (qsizetype at = 0, step = 1; at < raw.size(); at += step, step = step % 7 + 2) {
        uneven.append(raw.mid(at, step));
    }
    return {{raw}, single, uneven};
}

// Feeds all pieces without looking at the state in between, which works because bytes after the
// outcome do not alter it. Finishing is optional: with closeAtEnd false, the outcome must come
// from the bytes alone.
HttpReplyParser parsed(const QList<QByteArray>& pieces, bool closeAtEnd) {
    HttpReplyParser parser;
    for (const QByteArray& piece : pieces) {
        parser.feed(piece);
    }
    if (closeAtEnd) {
        parser.finish();
    }
    return parser;
}

struct Valid {
    const char* name;
    QByteArray raw;
    bool closeAtEnd; // the body runs to the end of the connection
    int status;
    // Empty optional and empty text are different results: "404" with nothing after it has no
    // reason, while "404 " has an empty one.
    std::optional<QString> reason;
    // Names are expected in lower case however they were sent.
    std::map<QByteArray, QByteArray> headers;
    QByteArray body;
};

TEST(HttpReplyParser, ReadsEveryFraming) {
    // In the first chunked row, 4 covers "[1,2" and hexadecimal B covers the 11 bytes
    // ",3,4,5,6,7]"; the extension, the space after B and the trailer leave no trace in the
    // result. Repeated fields are joined with a comma and a space, a folded line with a single
    // space, and the lengths "2, 2" are accepted because they agree. The 204 row keeps its
    // content-length of 7 in the headers and still has no body. Headers of interim replies are
    // dropped along with them.
    const QList<Valid> cases{
        {"content-length",
         "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello",
         false,
         200,
         "OK",
         {{"content-length", "5"}},
         "hello"},
        {"bare line feeds",
         "HTTP/1.0 404 Not Found\ncontent-length: 2\n\n[]",
         false,
         404,
         "Not Found",
         {{"content-length", "2"}},
         "[]"},
        {"zero length",
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         false,
         200,
         "OK",
         {{"content-length", "0"}},
         ""},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;note=x\r\n[1,2\r\nB \r\n,3,4,5,6,7]\r\n0\r\n"
         "X-Trailer: t\r\n\r\n",
         false,
         200,
         "OK",
         {{"transfer-encoding", "chunked"}},
         "[1,2,3,4,5,6,7]"},
        {"chunked wins over content-length",
         "HTTP/1.1 200 OK\r\ncontent-length: 99\r\ntransfer-encoding: gzip, "
         "chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         false,
         200,
         "OK",
         {{"content-length", "99"}, {"transfer-encoding", "gzip, chunked"}},
         "{}"},
        {"until the connection ends",
         "HTTP/1.1 500 Oops\r\ncontent-type: text/plain\r\n\r\nall of\r\nthis",
         true,
         500,
         "Oops",
         {{"content-type", "text/plain"}},
         "all of\r\nthis"},
        {"interim replies are skipped",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nlink: x\r\n\r\nHTTP/1.1 201 Created\r\n"
         "content-length: 1\r\n\r\n1",
         false,
         201,
         "Created",
         {{"content-length", "1"}},
         "1"},
        {"no body for 204",
         "HTTP/1.1 204 No Content\r\ncontent-length: 7\r\n\r\n",
         false,
         204,
         "No Content",
         {{"content-length", "7"}},
         ""},
        {"no reason phrase at all",
         "HTTP/1.1 404\r\ncontent-length: 0\r\n\r\n",
         false,
         404,
         std::nullopt,
         {{"content-length", "0"}},
         ""},
        {"empty reason phrase",
         "HTTP/1.1 404 \r\ncontent-length: 0\r\n\r\n",
         false,
         404,
         "",
         {{"content-length", "0"}},
         ""},
        {"Latin-1 reason phrase",
         "HTTP/1.1 418 Th\xE9i\xE8re\r\ncontent-length: 0\r\n\r\n",
         false,
         418,
         QStringLiteral("Th\u00E9i\u00E8re"),
         {{"content-length", "0"}},
         ""},
        {"repeated, folded and spaced fields",
         "HTTP/1.1 200 OK\r\nX-A: 1\r\nx-a:2\r\nX-Long: one\r\n \t two\r\nX-Space:  \t padded \t \r\n"
         "content-length: 2, 2\r\n\r\n{}",
         false,
         200,
         "OK",
         {{"x-a", "1, 2"}, {"x-long", "one two"}, {"x-space", "padded"}, {"content-length", "2, 2"}},
         "{}"},
        {"stray line before the status",
         "\r\nHTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\n{}",
         false,
         200,
         "OK",
         {{"content-length", "2"}},
         "{}"},
        {"bytes after the reply",
         "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\n{}HTTP/1.1 500 Later\r\n\r\n",
         false,
         200,
         "OK",
         {{"content-length", "2"}},
         "{}"},
    };
    for (const Valid& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QList<QByteArray>& pieces : splits(c.raw)) {
            // The number of pieces tells which division failed, 1 being the undivided one.
            SCOPED_TRACE(pieces.size());
            const HttpReplyParser parser = parsed(pieces, c.closeAtEnd);
            // Stops the test here, because the fields of the reply mean little unless it is
            // complete.
            ASSERT_EQ(parser.state(), State::Complete) << parser.error().toStdString();
            EXPECT_EQ(parser.reply().status, c.status);
            EXPECT_EQ(parser.reply().reason, c.reason);
            EXPECT_EQ(parser.reply().headers, c.headers);
            EXPECT_EQ(parser.reply().body, c.body);
        }
    }
}

TEST(HttpReplyParser, IncompleteUntilTheLastByte) {
    const QByteArray raw = "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    HttpReplyParser parser;
    // Stops one byte short of the end. Even with the zero chunk read, the reply stays incomplete
    // until the last line feed closes the trailer section.
    for (qsizetype i = 0; i + 1 < raw.size(); ++i) {
        ASSERT_EQ(parser.feed(raw.mid(i, 1)), State::Incomplete) << i;
    }
    EXPECT_EQ(parser.feed(raw.right(1)), State::Complete);
}

TEST(HttpReplyParser, RefusesBrokenReplies) {
    // The letters alone fill the limit, so with the status line and "x: " before them the header
    // passes it without a line end being seen.
    const QByteArray huge(HttpReplyParser::maxHeaderBytes, 'a');
    // Twenty nines exceed 64 bits, and sixteen f digits exceed a signed 64-bit number, so both
    // must be refused rather than wrap round. The limits apply before a line is complete: the
    // endless chunk-size line is one byte longer than maxChunkLineBytes and has no line feed. The
    // last row has no long line, yet its 50000 lines of 6 bytes add up to 300000, so the limit
    // covers the header as a whole.
    const QList<std::tuple<const char*, QByteArray, QString>> cases{
        {"not HTTP", "garbage\r\n\r\n", "The reply's status line is not valid"},
        {"HTTP/2 status line", "HTTP/2 200 OK\r\n\r\n", "The reply's status line is not valid"},
        {"short status", "HTTP/1.1 20 OK\r\n\r\n", "The reply's status line is not valid"},
        {"letters in the status", "HTTP/1.1 2x0 OK\r\n\r\n", "The reply's status line is not valid"},
        {"no space after the status", "HTTP/1.1 200OK\r\n\r\n", "The reply's status line is not valid"},
        {"status below 100", "HTTP/1.1 099 Low\r\n\r\n", "The reply's status line is not valid"},
        {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n",
         "The server switched to another protocol"},
        {"field without colon", "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n",
         "The reply's header is not valid"},
        {"space before colon", "HTTP/1.1 200 OK\r\nname : v\r\n\r\n", "The reply's header is not valid"},
        {"fold before any field", "HTTP/1.1 200 OK\r\n folded\r\n\r\n", "The reply's header is not valid"},
        {"lengths disagree", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\ncontent-length: 3\r\n\r\n{}",
         "The reply's content-length is not valid"},
        {"negative length", "HTTP/1.1 200 OK\r\ncontent-length: -1\r\n\r\n",
         "The reply's content-length is not valid"},
        {"enormous length", "HTTP/1.1 200 OK\r\ncontent-length: 99999999999999999999\r\n\r\n",
         "The reply's content-length is not valid"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\nzz\r\n",
         "A chunk size of the reply is not valid"},
        {"chunk size overflows", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\nffffffffffffffff\r\n",
         "A chunk size of the reply is not valid"},
        {"chunk longer than its size",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n",
         "A chunk of the reply's body is longer than its size"},
        {"endless chunk-size line",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n1" +
             QByteArray(HttpReplyParser::maxChunkLineBytes, ' '),
         "A chunk size of the reply is not valid"},
        {"header too large", "HTTP/1.1 200 OK\r\nx: " + huge, "The reply's header is too large"},
        {"header too large in many lines", "HTTP/1.1 200 OK\r\n" + QByteArray("x: y\r\n").repeated(50000),
         "The reply's header is too large"},
    };
    for (const auto& [name, raw, error] : cases) {
        SCOPED_TRACE(name);
        for (const QList<QByteArray>& pieces : splits(raw)) {
            // The connection is left open on purpose: ending it would make an incomplete reply
            // invalid as well, with a different error.
            const HttpReplyParser parser = parsed(pieces, false);
            ASSERT_EQ(parser.state(), State::Invalid);
            EXPECT_EQ(parser.error(), error);
        }
    }
}

TEST(HttpReplyParser, ConnectionEndingEarlyIsInvalid) {
    // The rows stop at different stages: before any byte, within the status line, within the
    // header, at 4 of 5 body bytes, before the closing zero chunk, and after an interim reply with
    // no final one.
    const QList<QByteArray> cases{
        "",
        "HTTP/1.1 200 O",
        "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n",
        "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhell",
        "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n5\r\nhello\r\n",
        "HTTP/1.1 100 Continue\r\n\r\n",
    };
    for (const QByteArray& raw : cases) {
        SCOPED_TRACE(raw.toStdString());
        HttpReplyParser parser;
        parser.feed(raw);
        // The end of the connection completes a reply only when its body has neither a length nor
        // chunks; here it comes too soon.
        EXPECT_EQ(parser.finish(), State::Invalid);
        EXPECT_EQ(parser.error(), QStringLiteral("The connection closed before the reply was complete"));
    }
}

TEST(HttpReplyParser, OutcomeIsFinal) {
    // A finished reply ignores further bytes, and its body must not grow by them.
    HttpReplyParser done;
    done.feed("HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\n{}");
    EXPECT_EQ(done.feed("more"), State::Complete);
    EXPECT_EQ(done.finish(), State::Complete);
    EXPECT_EQ(done.reply().body, "{}");

    // A valid reply that follows does not repair an invalid start, so a new exchange needs a new
    // parser.
    HttpReplyParser broken;
    broken.feed("nonsense\r\n");
    EXPECT_EQ(broken.feed("HTTP/1.1 200 OK\r\n\r\n"), State::Invalid);
    EXPECT_EQ(broken.finish(), State::Invalid);
}

} // namespace
