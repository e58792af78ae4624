#include "api/ApiClient.h"
#include "api/ChatMessageReader.h"

#include "support/RawHttpResponder.h"
#include "support/TaskOutcome.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <QList>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <functional>

namespace {

using Response = RawHttpResponder::Response;

// GoogleTest builds a new fixture for each test, so recorded requests and scripted replies do not
// carry over from one test to the next. Within a test they do, which is why the table loops clear
// the requests where they count them.
class ApiEndpoints : public ::testing::Test {
protected:
    RawHttpResponder server;
    // Must stay declared after server: members are initialised in declaration order and this one
    // needs the server's URL. Destruction runs in reverse, so the client goes before the server.
    ApiClient api{server.url()};
};

struct EndpointCase {
    const char* name;
    QByteArray reply;                        // JSON body of a 200 reply
    std::function<QString(ApiClient&)> call; // runs the operation; empty text when it succeeded
    QByteArray method;
    QByteArray target;
    std::optional<QByteArray> body; // none: a GET without body
};

// Hides the result type T behind one signature, so that operations returning different types fit
// in one table. The operation's own error text is passed on, a result that differs from expected
// becomes "unexpected result", and a match gives the empty text that marks success. T needs an
// operator==.
template <typename T>
std::function<QString(ApiClient&)> expecting(std::function<QCoro::Task<T>(ApiClient&)> call, T expected) {
    // Captured by value, because the returned function is called after the arguments given to
    // expecting are gone.
    return [call, expected](ApiClient& api) {
        const auto result = outcomeOf(call(api));
        if (std::holds_alternative<QString>(result)) {
            return std::get<QString>(result);
        }
        return std::get<T>(result) == expected ? QString() : QStringLiteral("unexpected result");
    };
}

// The counterpart of expecting for operations without a result: no failure at all is turned into
// the empty text that EndpointCase::call uses for success.
std::function<QString(ApiClient&)> succeeding(std::function<QCoro::Task<void>(ApiClient&)> call) {
    return [call](ApiClient& api) { return failureOf(call(api)).value_or(QString()); };
}

TEST_F(ApiEndpoints, RequestsAndResults) {
    // The reply in the saveSettings row leaves out clientRegistrationEnabled and totpEnabled, yet
    // the result must equal this object. It therefore also checks that keys absent from a reply
    // take their default values.
    AppSettings saved = AppSettings::defaults().copyWith(QStringLiteral("light"), 80, 110, false);
    saved.passwordEnabled = true;
    AccountInfo account;
    account.name = QStringLiteral("acc");
    account.limitPercent = 50;
    // Besides the plain calls, the rows pin down edge cases: a missing id reads as 0, unknown keys
    // such as token are ignored, an empty object gives an empty notification, and person ids reach
    // the query undamaged from -12 up to 9223372036854775807, the largest signed 64-bit number.
    const QList<EndpointCase> cases{
        {"version", R"({"version":"1.2.0"})",
         expecting<VersionInfo>([](ApiClient& a) { return a.version(); }, VersionInfo{"1.2.0", {}}), "GET",
         "/api/version", std::nullopt},
        {"settings", R"({"theme":"mixed"})",
         expecting<AppSettings>([](ApiClient& a) { return a.settings(); }, AppSettings::defaults()), "GET",
         "/api/settings", std::nullopt},
        {"saveSettings",
         R"({"theme":"light","opacityPercent":80,"contrastPercent":110,"translucentSidebar":false,)"
         R"("passwordEnabled":true})",
         expecting<AppSettings>([&](ApiClient& a) { return a.saveSettings(saved); }, saved), "POST",
         "/api/settings",
         R"({"theme":"light","opacityPercent":80,"contrastPercent":110,"translucentSidebar":false,)"
         R"("clientRegistrationEnabled":true,"passwordEnabled":true,"totpEnabled":false})"},
        {"unlock", "", succeeding([](ApiClient& a) { return a.unlock(QStringLiteral("123456")); }), "POST",
         "/api/security/unlock", R"({"value":"123456"})"},
        {"loginClient", R"({"id":7,"name":"Ann","username":"ann","token":"ignored"})",
         expecting<ClientProfile>(
             [](ApiClient& a) { return a.loginClient(QStringLiteral("ann"), QStringLiteral("pw")); },
             ClientProfile{7, "Ann", "ann"}),
         "POST", "/api/client/login", R"({"username":"ann","password":"pw"})"},
        {"loginClient without id", R"({"name":"Ann"})",
         expecting<ClientProfile>(
             [](ApiClient& a) { return a.loginClient(QStringLiteral("a"), QStringLiteral("b")); },
             ClientProfile{0, "Ann", {}}),
         "POST", "/api/client/login", R"({"username":"a","password":"b"})"},
        {"registerClient", R"({"id":8,"name":"Bo","username":"bo"})",
         expecting<ClientProfile>(
             [](ApiClient& a) {
                 return a.registerClient(QStringLiteral("B\u00F6"), QStringLiteral("bo"),
                                         QStringLiteral("pw"));
             },
             ClientProfile{8, "Bo", "bo"}),
         "POST", "/api/client/register", "{\"name\":\"B\xC3\xB6\",\"username\":\"bo\",\"password\":\"pw\"}"},
        {"clientAccounts", R"([{"name":"acc","limitPercent":50}])",
         expecting<QList<AccountInfo>>([](ApiClient& a) { return a.clientAccounts(7); }, {account}), "GET",
         "/api/client/accounts?personId=7", std::nullopt},
        {"clientStatus", R"({"active":true,"status":"active"})",
         expecting<ClientStatus>([](ApiClient& a) { return a.clientStatus(-12); }, ClientStatus{true}), "GET",
         "/api/client/status?personId=-12", std::nullopt},
        {"notifications", R"([{"id":1,"kind":"chat","title":"T","body":"B"},{}])",
         expecting<QList<ClientNotification>>(
             [](ApiClient& a) { return a.notifications(9223372036854775807); }, {{"chat", "T", "B"}, {}}),
         "GET", "/api/client/notifications?personId=9223372036854775807", std::nullopt},
        {"markNotificationsRead", "{}", succeeding([](ApiClient& a) { return a.markNotificationsRead(7); }),
         "POST", "/api/client/notifications?personId=7", "{}"},
        {"clientSwitch", "",
         succeeding([](ApiClient& a) { return a.clientSwitch(7, QStringLiteral("acc \"1\"")); }), "POST",
         "/api/client/switch", R"({"personId":7,"name":"acc \"1\"","launch":true})"},
        {"chatMessages", R"([{"sender":"admin","text":"hi"}])",
         expecting<QList<ChatMessage>>([](ApiClient& a) { return a.chatMessages(7); },
                                       {{"admin", "text", "hi", {}}}),
         "GET", "/api/chat/messages?personId=7&viewer=client", std::nullopt},
    };
    for (const EndpointCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the rows, so without this the count below would include requests
        // of earlier rows.
        server.clearRequests();
        server.always(Response::json(200, c.reply));
        EXPECT_EQ(c.call(api), QString());
        // Exactly one request also rules out silent retries. It is an ASSERT because first() must
        // not be called on an empty list.
        ASSERT_EQ(server.requestCount(), 1);
        const auto& request = server.requests().first();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        if (c.body) {
            EXPECT_EQ(request.body, *c.body);
            EXPECT_EQ(request.headers.at("content-type"), "application/json");
            // The length counts bytes, not characters: the unlock body {"value":"123456"} gives
            // 18, and the two-byte letter in the registerClient body counts twice.
            EXPECT_EQ(request.headers.at("content-length"), QByteArray::number(c.body->size()));
        } else {
            // A request without a body must not announce a content type either.
            EXPECT_EQ(request.body, "");
            EXPECT_EQ(request.headers.count("content-type"), 0u);
        }
    }
}

// Each reply has status 200 but a shape the operation cannot accept, and must give an error rather
// than a partial or default result. One bad element fails a whole list, 80.5 does not pass as a
// whole number, and the strings "80" and "7" are not converted to numbers.
TEST_F(ApiEndpoints, WrongShapesFail) {
    const QList<std::pair<QByteArray, std::function<std::optional<QString>(ApiClient&)>>> cases{
        {"{}", [](ApiClient& a) { return failureOf(a.clientAccounts(1)); }},
        {"", [](ApiClient& a) { return failureOf(a.clientAccounts(1)); }},
        {R"([{"name":"a"},3])", [](ApiClient& a) { return failureOf(a.clientAccounts(1)); }},
        {R"([{"name":"a","assignedTo":"x"}])", [](ApiClient& a) { return failureOf(a.clientAccounts(1)); }},
        {"[]", [](ApiClient& a) { return failureOf(a.clientStatus(1)); }},
        {"", [](ApiClient& a) { return failureOf(a.settings()); }},
        {R"({"opacityPercent":80.5})", [](ApiClient& a) { return failureOf(a.settings()); }},
        {R"({"opacityPercent":"80"})",
         [](ApiClient& a) { return failureOf(a.saveSettings(AppSettings::defaults())); }},
        {"[]", [](ApiClient& a) { return failureOf(a.loginClient("a", "b")); }},
        {R"({"id":"7"})", [](ApiClient& a) { return failureOf(a.registerClient("a", "b", "c")); }},
        {R"([null])", [](ApiClient& a) { return failureOf(a.notifications(1)); }},
        {R"({"messages":[]})", [](ApiClient& a) { return failureOf(a.chatMessages(1)); }},
        {"null", [](ApiClient& a) { return failureOf(a.sendChatMessage(1, "text", "hi", std::nullopt)); }},
    };
    for (const auto& [reply, call] : cases) {
        SCOPED_TRACE(reply.toStdString());
        server.always(Response::json(200, reply));
        const auto failure = call(api);
        ASSERT_TRUE(failure.has_value());
        // Only the prefix is fixed, so the wording after it may differ from case to case.
        EXPECT_TRUE(failure->startsWith(QStringLiteral("TypeError: "))) << failure->toStdString();
    }
    // The counter-example: an empty array is a valid list, so it must give an empty result and no
    // error. The extra parentheses around the expected value keep the macro from splitting it at
    // the comma between the template arguments.
    server.always(Response::json(200, "[]"));
    EXPECT_EQ(outcomeOf(api.clientAccounts(1)),
              (std::variant<QList<AccountInfo>, QString>(QList<AccountInfo>{})));
}

// A long conversation's newest messages come on this thread before the whole list does; one
// that fails to read gives none.
TEST_F(ApiEndpoints, ChatMessagesHandOverTheNewestBeforeTheWholeList) {
    const auto conversation = [](qsizetype count, const QByteArray& last) {
        QByteArray body = "[";
        for (qsizetype i = 0; i + 1 < count; ++i) {
            body += R"({"sender":"admin","text":"m)" + QByteArray::number(i) + R"("},)";
        }
        return body + last + "]";
    };
    const qsizetype count = ChatMessageReader::kNewestFirst + 1;
    QList<QList<ChatMessage>> handed;
    bool handedBeforeTheList = false;
    const auto newest = [&](QList<ChatMessage> messages) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        handed.append(messages);
    };

    server.always(Response::json(200, conversation(count, R"({"sender":"client","text":"last"})")));
    auto call = [&]() -> QCoro::Task<QList<ChatMessage>> {
        std::function<void(QList<ChatMessage>)> deliver = newest;
        QList<ChatMessage> all = co_await api.chatMessages(7, {}, std::move(deliver));
        handedBeforeTheList = handed.size() == 1;
        co_return all;
    };
    const auto outcome = outcomeOf(call());
    ASSERT_EQ(outcome.index(), 0u);
    const QList<ChatMessage>& all = std::get<0>(outcome);
    ASSERT_EQ(all.size(), count);
    EXPECT_TRUE(handedBeforeTheList);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0], all.sliced(1));

    handed.clear();
    server.always(Response::json(200, conversation(count, R"({"sender":7})")));
    EXPECT_TRUE(failureOf(api.chatMessages(7, {}, newest)).has_value());
    QCoreApplication::processEvents();
    EXPECT_TRUE(handed.isEmpty());
}

TEST_F(ApiEndpoints, ServerFailuresPassThroughUnchanged) {
    // The text of the reply's error key must come through word for word after "Exception: ", for
    // JSON requests and multipart uploads alike. An operation that succeeded would fail these
    // checks too, as an empty optional never equals a string.
    server.always(Response::json(500, R"({"error":"client is not active"})"));
    EXPECT_EQ(failureOf(api.chatMessages(1)), QStringLiteral("Exception: client is not active"));
    EXPECT_EQ(failureOf(api.sendChatMessage(1, "text", "x", std::nullopt)),
              QStringLiteral("Exception: client is not active"));
    server.always(Response::json(401, R"({"error":"wrong password"})"));
    EXPECT_EQ(failureOf(api.unlock("x")), QStringLiteral("Exception: wrong password"));
}

// The multipart form as the server receives it, with its boundary taken from the content-type.
struct Form {
    QByteArray boundary;
    QByteArray body;
};

// Checks the form's headers while taking the boundary out of them. It uses EXPECT throughout
// because GoogleTest's ASSERT macros return without a value and so cannot be used in a function
// that returns a Form.
Form receivedForm(const RawHttpResponder::Request& request) {
    const QByteArray contentType = request.headers.at("content-type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    EXPECT_TRUE(contentType.startsWith(prefix)) << contentType.constData();
    // Takes the whole rest of the header, so quotes around the boundary or a further parameter
    // behind it would fail the pattern below.
    const QByteArray boundary = contentType.mid(prefix.size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[-+_.0-9A-Za-z]{70}$"))
                    .match(QString::fromLatin1(boundary))
                    .hasMatch());
    // The header must state the size of the complete body, including boundaries and part headers,
    // not just that of the attachment.
    EXPECT_EQ(request.headers.at("content-length"), QByteArray::number(request.body.size()));
    return {boundary, request.body};
}

// Builds one text part as it must appear on the wire: delimiter line, headers, an empty line, then
// the value. The cases below expect textHeaders for accented and for empty text, but not for plain
// ASCII such as "hello".
QByteArray field(const QByteArray& boundary, const QByteArray& name, const QByteArray& value,
                 bool textHeaders = false) {
    return "--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n" +
           (textHeaders ? "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n"
                        : "") +
           "\r\n" + value + "\r\n";
}

TEST_F(ApiEndpoints, SendChatMessageAsMultipartForm) {
    TempTree tree;
    QByteArray image;
    for (int i = 0; i < 100000; ++i) {
        // The bytes run from 0 to 250 and start over, so they include NUL, CR and LF, which a text
        // conversion would damage. As 251 does not divide usual buffer sizes, a lost block shows
        // up: dropping 4096 bytes shifts the pattern by 80 (4096 % 251).
        image.append(char(i % 251));
    }
    // The space and the non-ASCII letters test the filename parameter, which must carry the name
    // as raw UTF-8 and without its directory.
    const QString path = tree.write(QStringLiteral("my photo \u00E9t\u00E9 \u65E5.png"), image);
    struct Case {
        const char* name;
        QString kind;
        QString text;
        std::optional<QString> file;
        // A function rather than a fixed text, because the boundary is known only once the request
        // has arrived.
        std::function<QByteArray(const QByteArray&)> expected; // the body for a boundary
    };
    const QList<Case> cases{
        {"text only", "text", "hello", std::nullopt,
         [](const QByteArray& b) {
             return field(b, "personId", "7") + field(b, "sender", "client") + field(b, "kind", "text") +
                    field(b, "text", "hello") + "--" + b + "--\r\n";
         }},
        {"accented text", "text", QStringLiteral("d\u00E9j\u00E0 vu"), std::nullopt,
         [](const QByteArray& b) {
             return field(b, "personId", "7") + field(b, "sender", "client") + field(b, "kind", "text") +
                    field(b, "text", "d\xC3\xA9j\xC3\xA0 vu", true) + "--" + b + "--\r\n";
         }},
        {"image without text", "image", "", path,
         [&](const QByteArray& b) {
             // An empty text is still sent as a part of its own. The file part differs from the
             // text parts in header order, with content-type before content-disposition, and a
             // .png goes out as application/octet-stream.
             return field(b, "personId", "7") + field(b, "sender", "client") + field(b, "kind", "image") +
                    field(b, "text", "", true) + "--" + b +
                    "\r\ncontent-type: application/octet-stream\r\n"
                    "content-disposition: form-data; name=\"media\"; filename=\"my photo \xC3\xA9t\xC3\xA9 "
                    "\xE6\x97\xA5.png\""
                    "\r\n\r\n" +
                    image + "\r\n--" + b + "--\r\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // One reply serves all rows, since only the request varies here. It has no text key, which
        // must read as an empty text in the expected message.
        server.always(
            Response::json(200, R"([{"sender":"client","kind":"image","mediaUrl":"/media/1.png"}])"));
        const auto result = outcomeOf(api.sendChatMessage(7, c.kind, c.text, c.file));
        ASSERT_TRUE((std::holds_alternative<QList<ChatMessage>>(result)));
        EXPECT_EQ(std::get<QList<ChatMessage>>(result),
                  (QList<ChatMessage>{{"client", "image", {}, "/media/1.png"}}));
        ASSERT_EQ(server.requestCount(), 1);
        const auto& request = server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/chat/messages");
        const Form form = receivedForm(request);
        // A comparison of the complete bodies, so the order of the parts, their line ends and the
        // closing delimiter are all part of the contract.
        EXPECT_EQ(form.body, c.expected(form.boundary));
    }
}

TEST_F(ApiEndpoints, EveryUploadHasItsOwnBoundary) {
    server.always(Response::json(200, "[]"));
    ASSERT_EQ(failureOf(api.sendChatMessage(1, "text", "a", std::nullopt)), std::nullopt);
    ASSERT_EQ(failureOf(api.sendChatMessage(1, "text", "a", std::nullopt)), std::nullopt);
    ASSERT_EQ(server.requestCount(), 2);
    // The two uploads have the same content, and the boundary is the only varying part of this
    // header, so unequal headers mean unequal boundaries.
    EXPECT_NE(server.requests()[0].headers.at("content-type"),
              server.requests()[1].headers.at("content-type"));
}

TEST_F(ApiEndpoints, UnreadableFileFailsBeforeSending) {
    TempTree tree;
    const QString missing = tree.path(QStringLiteral("gone.m4a"));
    const auto failure = failureOf(api.sendChatMessage(1, "voice", "", missing));
    ASSERT_TRUE(failure.has_value());
    // Stops at the path, because the system's error text that may follow depends on the platform.
    EXPECT_TRUE(
        failure->startsWith(QStringLiteral("FileSystemException: Cannot open file, path = '") + missing))
        << failure->toStdString();
    // The file has to be opened before anything is sent, so the server must not see even a partial
    // upload.
    EXPECT_EQ(server.requestCount(), 0);
}

// Opening a named pipe would wait for a writer on the UI thread: only regular files are sent.
TEST_F(ApiEndpoints, AttachmentThatIsNotARegularFileFailsAtOnce) {
    TempTree tree;
    // A folder can be tested on every platform, while the named pipe is added only on Unix.
    QList<QString> paths{tree.mkdirs(QStringLiteral("folder.png"))};
#ifdef Q_OS_UNIX
    const QString pipe = tree.path(QStringLiteral("pipe.m4a"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    paths.append(pipe);
#endif
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Here the full message is compared, as the same fixed reason and EINVAL are expected for
        // a folder and for a pipe.
        EXPECT_EQ(failureOf(api.sendChatMessage(1, "voice", "", path)),
                  "FileSystemException: Cannot open file, path = '" + path +
                      "' (OS Error: Not a regular file, errno = " + QString::number(EINVAL) + ")");
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ApiEndpoints, FileThatShrinksWhileSentFails) {
    TempTree tree;
    // 3 << 20 is 3145728 bytes (3 MiB).
    const QString path = tree.write(QStringLiteral("voice.m4a"), QByteArray(3 << 20, 'v'));
    server.always(Response::json(200, "[]"));
    // The request is formed at once; the file is read only once the event loop runs.
    auto task = api.sendChatMessage(1, "voice", "", path);
    // The order is the point of the test: the file is emptied after the task exists but before
    // failureOf runs it, so the content found on reading is shorter than it was when the request
    // was formed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    const auto failure = failureOf(std::move(task));
    ASSERT_TRUE(failure.has_value());
    // "Cannot read" rather than "Cannot open": the file still exists, and the error comes from the
    // missing content.
    EXPECT_TRUE(failure->startsWith(QStringLiteral("FileSystemException: Cannot read file, path = '") + path))
        << failure->toStdString();
}

TEST_F(ApiEndpoints, UploadIsSentAgainOnARedirectThatKeepsTheMethod) {
    TempTree tree;
    const QString path = tree.write(QStringLiteral("v.m4a"), QByteArray(100000, 'v'));
    // Only the original target redirects, so the repeated request gets a normal reply instead of
    // looping. Status 307 obliges the client to keep both method and body, which means sending the
    // file's content a second time.
    server.setHandler([](const RawHttpResponder::Request& request) {
        if (request.target == "/api/chat/messages") {
            return Response::http(307, "Temporary Redirect", {}, {{"location", "/api/chat/moved"}});
        }
        return Response::json(200, "[]");
    });
    ASSERT_EQ(failureOf(api.sendChatMessage(1, "voice", "", path)), std::nullopt);
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[1].method, "POST");
    EXPECT_EQ(server.requests()[1].target, "/api/chat/moved");
    // Equal down to the boundary, so the same form is sent again rather than a newly built one.
    EXPECT_EQ(server.requests()[1].body, server.requests()[0].body);
    // Equality alone would also hold if both bodies lacked the file, so the 100000 bytes are
    // looked for explicitly.
    EXPECT_TRUE(receivedForm(server.requests()[1]).body.contains(QByteArray(100000, 'v')));
}

} // namespace
