#include "api/ApiClient.h"

#include "support/Await.h"
#include "support/RawHttpResponder.h"
#include "support/TempTree.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QList>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Response = RawHttpResponder::Response;

QByteArray statusLine(const QByteArray& line, const QByteArray& body,
                      const QByteArray& contentType = "application/json") {
    return line + "\r\ncontent-type: " + contentType +
           "\r\ncontent-length: " + QByteArray::number(body.size()) + "\r\nconnection: close\r\n\r\n" + body;
}

class ApiTransport : public ::testing::Test {
protected:
    RawHttpResponder server;
    ApiClient api{server.url()};
};

struct Case {
    const char* name;
    QByteArray raw;                 // the whole reply
    std::optional<QString> failure; // none: success; a trailing "..." matches a prefix
};

bool matches(const QString& text, const QString& expected) {
    return expected.endsWith(QStringLiteral("...")) ? text.startsWith(expected.chopped(3)) : text == expected;
}

// Replies of every shape: any 2xx with an empty or JSON body is a success for an operation that
// does not look at the data.
QList<Case> replyCases() {
    return {
        {"200 empty", statusLine("HTTP/1.1 200 OK", ""), std::nullopt},
        {"204 empty", "HTTP/1.1 204 No Content\r\nconnection: close\r\n\r\n", std::nullopt},
        {"200 null", statusLine("HTTP/1.1 200 OK", "null"), std::nullopt},
        {"299", statusLine("HTTP/1.1 299 Whatever", "{}"), std::nullopt},
        {"300", statusLine("HTTP/1.1 300 Multiple Choices", "[]"), "Exception: Multiple Choices"},
        {"not active",
         statusLine("HTTP/1.1 500 Internal Server Error", R"({"error": "client is not active"})"),
         "Exception: client is not active"},
        {"400 {}", statusLine("HTTP/1.1 400 Bad Request", "{}"), "Exception: Request failed"},
        {"400 error null", statusLine("HTTP/1.1 400 Bad Request", R"({"error":null})"),
         "Exception: Request failed"},
        {"404 empty", statusLine("HTTP/1.1 404 Not Found", ""), "Exception: Not Found"},
        {"404 []", statusLine("HTTP/1.1 404 Not Found", "[]"), "Exception: Not Found"},
        {"404 reason with spaces", statusLine("HTTP/1.1 404 No Such Thing Here", ""),
         "Exception: No Such Thing Here"},
        {"404 empty reason", statusLine("HTTP/1.1 404 ", ""), "Exception: "},
        // Qt reports a missing phrase as an empty one.
        {"404 without reason", statusLine("HTTP/1.1 404", ""), "Exception: "},
        {"401 with error", statusLine("HTTP/1.1 401 Unauthorized", R"({"error":"wrong password"})"),
         "Exception: wrong password"},
        {"403 with error", statusLine("HTTP/1.1 403 Forbidden", R"({"error":"locked"})"),
         "Exception: locked"},
        {"407 with error", statusLine("HTTP/1.1 407 Proxy Authentication Required", R"({"error":"odd"})"),
         "Exception: odd"},
        {"503 with error", statusLine("HTTP/1.1 503 Service Unavailable", R"({"error":"busy"})"),
         "Exception: busy"},
        {"502 html", statusLine("HTTP/1.1 502 Bad Gateway", "<html>bad</html>", "text/html"),
         "FormatException: [json.exception.parse_error..."},
        {"200 html", statusLine("HTTP/1.1 200 OK", "<html>ok</html>", "text/html"),
         "FormatException: [json.exception.parse_error..."},
        {"invalid utf-8", statusLine("HTTP/1.1 200 OK", "\"\xC3\x28\""), "FormatException: Invalid UTF-8..."},
        {"invalid utf-8 as text/plain", statusLine("HTTP/1.1 200 OK", "\"\xC3\x28\"", "text/plain"),
         std::nullopt},
        {"unparsable content-type", statusLine("HTTP/1.1 200 OK", "{}", "application/json; charset"),
         "FormatException: Invalid media type \"application/json; charset\""},
        {"repeated content-type",
         "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-type: text/plain\r\n"
         "content-length: 2\r\nconnection: close\r\n\r\n{}",
         "FormatException: Invalid media type \"application/json, text/plain\""},
        {"body cut short", "HTTP/1.1 200 OK\r\ncontent-length: 10\r\nconnection: close\r\n\r\n[1,",
         "Connection failed: ..."},
        {"no status line", "garbage\r\n\r\n", "Connection failed: ..."},
        {"closed without a reply", "", "Connection failed: ..."},
    };
}

void expectOutcome(const std::optional<QString>& failure, const std::optional<QString>& expected) {
    if (expected) {
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(matches(*failure, *expected)) << failure->toStdString();
    } else {
        EXPECT_EQ(failure, std::nullopt);
    }
}

TEST_F(ApiTransport, RepliesThroughTheWholeTransport) {
    for (const Case& c : replyCases()) {
        SCOPED_TRACE(c.name);
        server.always(Response{c.raw});
        expectOutcome(failureOf(api.unlock(QStringLiteral("x"))), c.failure);
    }
}

// The same replies to the chat upload, a multipart form streamed from a file. A reply that the
// transport accepts then fails only on its shape: the chat call wants a list.
TEST_F(ApiTransport, RepliesToTheUploadThroughTheWholeTransport) {
    TempTree tree;
    const QString file = tree.write(QStringLiteral("note.m4a"), QByteArray(70000, 'n'));
    for (const Case& c : replyCases()) {
        SCOPED_TRACE(c.name);
        server.always(Response{c.raw});
        expectOutcome(failureOf(api.sendChatMessage(1, "voice", "", file)),
                      c.failure.value_or(QStringLiteral("TypeError: ...")));
    }
}

TEST_F(ApiTransport, DataReachesTheOperation) {
    const QList<std::pair<QByteArray, std::variant<VersionInfo, QString>>> cases{
        {statusLine("HTTP/1.1 200 OK", R"({"version":"caf\u00e9","installerUrl":"u"})"),
         VersionInfo{QStringLiteral("caf\u00E9"), QStringLiteral("u")}},
        {statusLine("HTTP/1.1 200 OK", "{\"version\":\"caf\xE9\"}", "application/json; charset=latin1"),
         VersionInfo{QStringLiteral("caf\u00E9"), {}}},
        {statusLine("HTTP/1.1 200 OK", ""),
         QStringLiteral("TypeError: version reply is null, expected an object")},
        {statusLine("HTTP/1.1 200 OK", "null"),
         QStringLiteral("TypeError: version reply is null, expected an object")},
        {statusLine("HTTP/1.1 200 OK", "[]"),
         QStringLiteral("TypeError: version reply is an array, expected an object")},
    };
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(raw.toStdString());
        server.always(Response{raw});
        EXPECT_EQ(outcomeOf(api.version()), expected);
    }
}

TEST_F(ApiTransport, GzipBodyIsInflated) {
    // {"version":"9"} compressed with gzip.
    const QByteArray gzip = QByteArray::fromBase64("H4sIAAAAAAACA6tWKkstKs7Mz1OyUrJUqgUAaepRGQ8AAAA=");
    server.always(Response::http(200, "OK", gzip,
                                 {{"content-type", "application/json"}, {"content-encoding", "gzip"}}));
    EXPECT_EQ(outcomeOf(api.version()), (std::variant<VersionInfo, QString>(VersionInfo{"9", {}})));
}

TEST_F(ApiTransport, RefusedConnectionNamesCauseAndUrl) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ApiClient offline(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
    const auto failure = failureOf(offline.settings());
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("Connection refused"))) << failure->toStdString();
    EXPECT_TRUE(failure->contains(QStringLiteral("http://127.0.0.1:%1/api/settings").arg(port)))
        << failure->toStdString();
    EXPECT_FALSE(failure->startsWith(QStringLiteral("Exception: ")));

    ApiClient withPassword(QStringLiteral("http://user:secret@127.0.0.1:%1/api").arg(port));
    const auto hidden = failureOf(withPassword.settings());
    ASSERT_TRUE(hidden.has_value());
    EXPECT_FALSE(hidden->contains(QStringLiteral("secret"))) << hidden->toStdString();
}

TEST_F(ApiTransport, FollowsAtMostFiveRedirects) {
    // /hop/N/version redirects to /hop/N-1/version; /hop/0/version answers.
    server.setHandler([](const RawHttpResponder::Request& request) {
        const QList<QByteArray> parts = request.target.split('/');
        const int hop = parts.value(2).toInt();
        if (hop == 0) {
            return Response::json(200, R"({"version":"2.0.0"})");
        }
        return Response::http(302, "Found", {},
                              {{"location", "/hop/" + QByteArray::number(hop - 1) + "/version"}});
    });
    // Distinct targets: Qt may send a request again when a closing connection swallowed it.
    const auto targets = [&] {
        QSet<QByteArray> seen;
        for (const auto& request : server.requests()) {
            seen.insert(request.target);
        }
        return seen;
    };
    for (const int hops : {0, 1, 5, 6}) {
        SCOPED_TRACE(hops);
        server.clearRequests();
        ApiClient client(server.url(QStringLiteral("/hop/%1").arg(hops)));
        const auto result = outcomeOf(client.version());
        if (hops <= 5) {
            EXPECT_EQ(result, (std::variant<VersionInfo, QString>(VersionInfo{"2.0.0", {}})));
            EXPECT_EQ(targets().size(), hops + 1);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            const QString failure = std::get<QString>(result);
            EXPECT_TRUE(failure.startsWith(QStringLiteral("Connection failed: "))) << failure.toStdString();
            EXPECT_TRUE(failure.contains(QStringLiteral("/hop/6/version"))) << failure.toStdString();
            EXPECT_FALSE(targets().contains("/hop/0/version"));
        }
    }
}

TEST_F(ApiTransport, GetSendsNoBodyAndNoContentHeaders) {
    server.always(Response::json(200, "{}"));
    ASSERT_EQ(failureOf(api.settings()), std::nullopt);
    ASSERT_EQ(server.requestCount(), 1);
    const auto& request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/settings");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.headers.count("content-type"), 0u);
    EXPECT_EQ(request.headers.count("authorization"), 0u);
    EXPECT_EQ(request.headers.count("cookie"), 0u);
    EXPECT_EQ(request.headers.at("connection"), "close");
}

TEST_F(ApiTransport, PostSendsCompactUtf8Json) {
    server.always(Response::json(200, ""));
    const QString value = QStringLiteral("p\u00E4ss \"w\"\\/\n\t\u0001\U0001F600");
    ASSERT_EQ(failureOf(api.unlock(value)), std::nullopt);
    ASSERT_EQ(server.requestCount(), 1);
    const auto& request = server.requests().first();
    const QByteArray body = "{\"value\":\"p\xC3\xA4ss \\\"w\\\"\\\\/\\n\\t\\u0001\xF0\x9F\x98\x80\"}";
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/security/unlock");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("content-length"), QByteArray::number(body.size()));
    EXPECT_EQ(request.body, body);
}

// The client keeps nothing between calls: a cookie the server sets never comes back.
TEST_F(ApiTransport, CookiesAreNeitherKeptNorSent) {
    TempTree tree;
    const QString file = tree.write(QStringLiteral("p.png"), "png");
    server.setHandler([](const RawHttpResponder::Request& request) {
        const QByteArray body = request.target.endsWith("/health") ? ""
                                : request.method == "POST"         ? "[]"
                                                                   : "{}";
        return Response::http(
            200, "OK", body,
            {{"content-type", "application/json"}, {"set-cookie", "session=s3cr3t; Path=/; Max-Age=3600"}});
    });
    ASSERT_TRUE(awaitTask(api.ping()));
    ASSERT_EQ(failureOf(api.settings()), std::nullopt);
    ASSERT_EQ(failureOf(api.markNotificationsRead(1)), std::nullopt);
    ASSERT_EQ(failureOf(api.sendChatMessage(1, "image", "", file)), std::nullopt);
    ASSERT_TRUE(awaitTask(api.ping()));
    ASSERT_EQ(server.requestCount(), 5);
    for (const auto& request : server.requests()) {
        SCOPED_TRACE(request.target.toStdString());
        EXPECT_EQ(request.headers.count("cookie"), 0u);
    }
}

// Replies are read whole into memory, so their size is bounded, announced or not.
TEST_F(ApiTransport, ReplyBodyPastTheCapFails) {
    const qint64 cap = ApiClient::kMaxReplyBytes;
    const QByteArray atCap = "\"" + QByteArray(cap - 2, 'a') + "\"";
    const QString tooLarge =
        "Connection failed: The reply is larger than 64 MiB, uri=" + server.url() + "/version";
    struct Case {
        const char* name;
        QByteArray raw;
        std::optional<QString> failure;
    };
    const QList<Case> cases{
        {"announced, one byte over",
         "HTTP/1.1 200 OK\r\ncontent-length: " + QByteArray::number(cap + 1) +
             "\r\nconnection: close\r\n\r\n{",
         tooLarge},
        {"unannounced, over", "HTTP/1.1 200 OK\r\nconnection: close\r\n\r\n" + atCap + "  ", tooLarge},
        {"exactly the cap", statusLine("HTTP/1.1 200 OK", atCap), "TypeError: ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.always(Response{c.raw});
        expectOutcome(failureOf(api.version()), c.failure);
    }
}

QCoro::Task<void> aRequest(ApiClient& api) {
    co_await api.clientStatus(1);
}

QCoro::Task<void> theReadinessWait(ApiClient& api) {
    co_await api.waitUntilReady();
}

// Nothing may wait on a client that has gone: a suspended call would never end, and whatever
// awaits it would stay in memory for good. Closed or destroyed, the client ends each call still
// running with a failure, whether it waits for a reply or pauses between readiness checks; a
// closed client fails later calls at once.
TEST(ApiClientClose, CallsStillRunningEndWithAFailure) {
    using namespace std::chrono_literals;
    Response silent;
    silent.silent = true;
    struct Running {
        const char* name;
        Response response; // to every request
        // Long enough for the call to be where the row means it: past the 50 ms ping, it pauses
        // for far longer than the test takes.
        std::chrono::milliseconds settle;
        QCoro::Task<void> (*start)(ApiClient&);
        QString failure; // a trailing "..." matches a prefix
    };
    const Running calls[] = {
        {"a request waiting for its reply", silent, 0ms, &aRequest, QStringLiteral("Connection failed: ...")},
        {"the readiness wait in a pause", Response::http(503, "Unavailable"), 300ms, &theReadinessWait,
         QStringLiteral("Exception: Backend did not start")},
    };
    for (const Running& call : calls) {
        for (const bool destroy : {false, true}) {
            SCOPED_TRACE(std::string(call.name) + (destroy ? ", destroyed" : ", closed"));
            RawHttpResponder server;
            server.always(call.response);
            auto api = std::make_unique<ApiClient>(server.url(), ApiClient::HealthTiming{50ms, 5, 60s});
            QCoro::Task<void> running = call.start(*api);
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 5000));
            QTest::qWait(int(call.settle.count()));
            ASSERT_FALSE(running.isReady());
            if (destroy) {
                api.reset();
            } else {
                api->close();
            }
            ASSERT_TRUE(running.isReady());
            const QString failure = failureTextOf(std::move(running));
            EXPECT_TRUE(matches(failure, call.failure)) << failure.toStdString();
            if (!destroy) {
                QCoro::Task<void> later = call.start(*api);
                ASSERT_TRUE(later.isReady());
                const QString laterFailure = failureTextOf(std::move(later));
                EXPECT_TRUE(matches(laterFailure, call.failure)) << laterFailure.toStdString();
            }
        }
    }
}

TEST_F(ApiTransport, CallsMayOverlap) {
    server.always(Response::json(200, R"({"active":true})"));
    auto first = api.clientStatus(1);
    auto second = api.clientStatus(2);
    EXPECT_EQ(outcomeOf(std::move(second)), (TaskOutcome<ClientStatus>(ClientStatus{true})));
    EXPECT_EQ(outcomeOf(std::move(first)), (TaskOutcome<ClientStatus>(ClientStatus{true})));
}

} // namespace

namespace {

// An accounts reply of 200,000 accounts, about 30 MB: a long decode.
QByteArray hugeAccounts() {
    QByteArray body = "[";
    for (int i = 0; i < 200000; ++i) {
        body +=
            (i ? ",{" : "{") + QByteArray(R"("name":"account-)") + QByteArray::number(i) +
            R"(","email":"a@example.com","plan":"Pro","limitPercent":50,"limitText":"50%","active":false})";
    }
    return body + "]";
}

QCoro::Task<void> noteAccounts(ApiClient* api, QStringList* finished) {
    const QList<AccountInfo> list = co_await api->clientAccounts(1);
    finished->append(QStringLiteral("accounts %1").arg(list.size()));
}

QCoro::Task<void> noteStatus(ApiClient* api, QStringList* finished) {
    const ClientStatus status = co_await api->clientStatus(1);
    finished->append(QStringLiteral("status %1").arg(status.active));
}

} // namespace

// Decoding happens beside the window, not in it: a reply that arrives while a huge one is being
// decoded is handed over first.
TEST_F(ApiTransport, AHugeReplyIsDecodedOffTheWindowsThread) {
    const QByteArray huge = hugeAccounts();
    server.setHandler([&](const RawHttpResponder::Request& request) {
        if (request.target.startsWith("/api/client/accounts")) {
            return Response::json(200, huge);
        }
        Response status = Response::json(200, R"({"active":true})");
        status.delay = std::chrono::milliseconds(300);
        return status;
    });
    QStringList finished;
    auto first = noteAccounts(&api, &finished);
    auto second = noteStatus(&api, &finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 60000));
    EXPECT_EQ(finished, QStringList({"status 1", "accounts 200000"}));
}

namespace {

using namespace std::chrono_literals;

} // namespace

// Whether the server can be reached, as the calls find it: refused, reset, closed before a reply,
// silent past the call's patience, and a gateway's answer for the server count in a row; any
// reply of the server's own, whatever its status and body, ends the row; a media fetch (media may
// live elsewhere) leaves the row as it is.
TEST(ApiReach, CallsInARowThatCannotReachTheServer) {
    struct Case {
        const char* name;
        bool refused;
        Response second;
        std::chrono::milliseconds patience;
        bool media;
        int row;
        const char* text = "Connection failed: ";
    };
    const std::map<QByteArray, QByteArray> html{{"content-type", "text/html"}};
    Response silent;
    silent.silent = true;
    const QList<Case> cases{
        {"refused", true, {}, 0ms, false, 2},
        {"closed before a reply", false, Response{""}, 0ms, false, 2},
        {"reset half-way", false,
         Response{"HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: 100\r\n\r\n[1,"}, 0ms,
         false, 2},
        {"an error reply", false, Response::json(500, R"({"error":"database is locked"})"), 0ms, false, 0},
        {"a reply that is not JSON", false,
         Response::http(200, "OK", "<html>", {{"content-type", "text/html"}}), 0ms, false, 0},
        {"silent past its patience", false, silent, 100ms, false, 2},
        {"a media fetch", false, Response{""}, 0ms, true, 1},
        {"a gateway's 502 page", false,
         Response::http(502, "Bad Gateway", "<html><h1>502 Bad Gateway</h1></html>", html), 0ms, false, 2,
         "The server's gateway answered 502 Bad Gateway"},
        {"a gateway's empty 504", false, Response::http(504, "Gateway Timeout"), 0ms, false, 2,
         "The server's gateway answered 504 Gateway Timeout"},
        {"a 503 that says JSON but is not", false,
         Response::http(503, "Service Unavailable", "<html>", {{"content-type", "application/json"}}), 0ms,
         false, 2, "The server's gateway answered 503 Service Unavailable"},
        {"the server's own 503", false, Response::json(503, R"({"error":"too many connections"})"), 0ms,
         false, 0},
        {"a 500 page", false, Response::http(500, "Internal Server Error", "<html>", html), 0ms, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpResponder server;
        ApiClient api(c.refused ? RawHttpResponder::unreachableUrl() : server.url());
        QSignalSpy changed(&api, &ApiClient::reachabilityChanged);
        server.always(Response{""});
        failureTextOf(api.clientStatus(1));
        ASSERT_EQ(api.unreachableInARow(), 1);
        server.always(c.second);
        if (c.media) {
            failureTextOf(api.fetchMedia(QUrl(server.url("/media/a.png"))));
        } else {
            failureTextOf(api.clientStatus(1, c.patience));
        }
        EXPECT_EQ(api.unreachableInARow(), c.row);
        EXPECT_EQ(api.unreachableText().startsWith(QString::fromUtf8(c.text)), c.row > 0)
            << api.unreachableText().toStdString();
        EXPECT_EQ(changed.size(), c.row == 1 ? 1 : 2);
        // The next real answer ends the row.
        if (!c.refused) {
            server.always(Response::json(200, R"({"active":true})"));
            EXPECT_EQ(failureOf(api.clientStatus(1)), std::nullopt);
            EXPECT_EQ(api.unreachableInARow(), 0);
        }
    }
}

// A call given a patience gives up once the server has sent nothing for that long, and its reply
// goes; a call without one waits the longer patience of the user's actions.
TEST(ApiPatience, ACallGivesUpOnASilentServer) {
    struct Case {
        const char* name;
        Response reply;
        std::chrono::milliseconds patience;
        QString failure;
    };
    Response silent;
    silent.silent = true;
    Response late = Response::json(200, R"({"active":true})");
    late.delay = 50ms;
    const QList<Case> cases{
        {"silent", silent, 150ms, "Connection failed: The server sent nothing for 150 ms, uri=..."},
        {"answers in time", late, 1000ms, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpResponder server;
        server.always(silent);
        ApiClient api(server.url());
        QCoro::Task<ClientStatus> waiting = api.clientStatus(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 5000));
        server.always(c.reply);
        const std::optional<QString> failure = failureOf(api.clientStatus(1, c.patience));
        if (c.failure.isEmpty()) {
            EXPECT_EQ(failure, std::nullopt);
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(matches(*failure, c.failure)) << failure->toStdString();
        }
        EXPECT_FALSE(waiting.isReady()) << "the actions' patience is longer";
        EXPECT_TRUE(QTest::qWaitFor([&] { return api.liveReplies() == 1; }, 2000)) << api.liveReplies();
        api.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return api.liveReplies() == 0; }, 2000)) << api.liveReplies();
    }
}

// A call given up on while its connection was still being made holds up none after it: the next
// call goes through as soon as the server takes connections, not once the system tries the first
// connection again.
TEST(ApiPatience, ACallThatNeverConnectedHoldsUpNoCallAfterIt) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "only Linux leaves an attempt to connect unanswered while the server's queue is full";
#else
    RawHttpResponder server;
    ASSERT_TRUE(server.listenHolding(0));
    server.always(Response::json(200, R"({"active":true})"));
    // The one connection that the queue holds. Later attempts get no answer, and Linux tries each
    // again only after a second or more.
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(filler.waitForConnected(2000));
    filler.write("GET /filler HTTP/1.1\r\nhost: 127.0.0.1\r\n\r\n");
    ApiClient api(server.url());
    const std::optional<QString> failure = failureOf(api.clientStatus(1, 1300ms));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains("The server sent nothing for 1300 ms")) << failure->toStdString();

    // The queue empties. The first attempt's next try is hundreds of milliseconds away.
    server.setAccepting(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 2000));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf(api.clientStatus(1, 5000ms)), std::nullopt);
    EXPECT_LT(clock.elapsed(), 300) << "the call waited for the first attempt to connect";
#endif
}

// Every action of the user ends on a silent server, after its own patience of silence, so that
// its busy flag clears; and the server counts as away.
TEST(ApiPatience, TheUsersActionsGiveUpOnASilentServerToo) {
    Response silent;
    silent.silent = true;
    RawHttpResponder server;
    server.always(silent);
    ApiClient api(server.url());
    api.setPatience({300ms, 300ms});
    const std::optional<QString> failure = failureOf(api.clientSwitch(1, QStringLiteral("Atlas")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains("The server sent nothing for 300 ms")) << failure->toStdString();
    EXPECT_EQ(api.unreachableInARow(), 1);
}

// Qt opens at most six connections to a host: pictures that hang must leave room for the calls of
// the API, which go through at once, while the pictures wait their turn and end in time.
TEST(ApiMediaFetches, HangingPicturesLeaveRoomForTheRest) {
    RawHttpResponder server;
    server.setHandler([](const RawHttpResponder::Request& request) {
        if (request.target.startsWith("/api/media/")) {
            Response hang;
            hang.silent = true;
            return hang;
        }
        return Response::json(200, R"({"active":true})");
    });
    ApiClient api(server.url());
    api.setPatience({5000ms, 400ms});
    std::vector<QCoro::Task<QByteArray>> pictures;
    for (int i = 0; i < 6; ++i) {
        pictures.push_back(api.fetchMedia(QUrl(server.url(QStringLiteral("/api/media/%1.png").arg(i)))));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount() == ApiClient::kMediaFetchesAtOnce; }, 2000));
    EXPECT_EQ(api.mediaFetches(), 6);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(outcomeOf(api.clientStatus(1)), (TaskOutcome<ClientStatus>(ClientStatus{true})));
    EXPECT_LT(clock.elapsed(), 1000) << "the call waited for the pictures";

    // Each picture gives up after its own silence; the ones in line then get their turn.
    for (QCoro::Task<QByteArray>& picture : pictures) {
        const std::optional<QString> failure = failureOf(std::move(picture));
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->contains("The server sent nothing for 400 ms")) << failure->toStdString();
    }
    EXPECT_EQ(api.mediaFetches(), 0);
    int media = 0;
    for (const RawHttpResponder::Request& request : server.requests()) {
        media += request.target.startsWith("/api/media/") ? 1 : 0;
    }
    EXPECT_EQ(media, 6);
}
