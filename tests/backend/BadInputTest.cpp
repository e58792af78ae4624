// Hostile or broken requests: each gets a clear JSON error or is stored as plain text, the server
// keeps running, and nothing already stored is lost.
#include "BackendFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

using backend::Json;

namespace {

// The explicit length 8 takes exactly the PNG signature; the text after it is no real image.
// Uploads in this suite that carry these bytes get 201, so the leading bytes are enough for the
// server to accept a file as an image.
const std::string pngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// A status of 0 means that no HTTP/1.1 status line was received. json stays null when the reply
// has no header end and is discarded when its body does not parse.
struct EarlyAnswer {
    int status = 0;
    Json json;
    bool closed = false; // by the server, while the request was still incomplete
};

// Sends a request's head and part of its body, never the rest, and reads until the server closes
// the connection: what it answers without waiting for the whole body.
EarlyAnswer answerToAnUnfinishedRequest(int port, const QByteArray& head, const QByteArray& bodyPart) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(5000)) {
        ADD_FAILURE() << "no connection: " << socket.errorString().toStdString();
        return {};
    }
    // The write only queues the bytes; they go out while the loop below waits. Nothing more is
    // sent afterwards, so a server that insists on the whole body would leave the loop to run into
    // its 5 seconds.
    socket.write(head + bodyPart);
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    // One budget of 5 seconds covers the whole exchange: each wait gets only what is left of it,
    // so an answer arriving in small pieces cannot stretch the test.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        socket.waitForReadyRead(int(5000 - clock.elapsed()));
        bytes += socket.readAll();
    }
    // Data can still sit in the socket's buffer when the connection is already closed before the
    // loop makes a pass.
    bytes += socket.readAll();

    EarlyAnswer answer;
    answer.closed = socket.state() != QAbstractSocket::ConnectedState;
    // Latin-1 maps each byte to one character, so no byte in the body can upset the conversion.
    // The anchor ties the match to the very start of the reply.
    const QRegularExpressionMatch status =
        QRegularExpression(QStringLiteral("^HTTP/1\\.1 (\\d{3}) ")).match(QString::fromLatin1(bytes));
    answer.status = status.hasMatch() ? status.captured(1).toInt() : 0;
    const qsizetype bodyStart = bytes.indexOf("\r\n\r\n");
    // The 4 skips the blank line itself. Parsing without exceptions turns a broken body into a
    // discarded value, which then fails the caller's comparison instead of ending the test with a
    // throw.
    if (bodyStart >= 0) {
        answer.json = Json::parse(bytes.mid(bodyStart + 4).toStdString(), nullptr, false);
    }
    return answer;
}

} // namespace

class BadInput : public BackendFixture {
protected:
    // The id is kept as text too, because form fields and query strings need it that way, while
    // JSON bodies take the number from m_profile.
    void SetUp() override {
        m_profile = registerClient("ann", "pw");
        m_id = std::to_string(m_profile["id"].get<long long>());
    }
    void TearDown() override {
        // Still serving, and what was stored before is intact.
        EXPECT_EQ(server().get("/api/health").status, 200);
        // The whole login reply is compared with the profile from registration, so a changed id or
        // name shows up as well as a lost client. This runs after every test, even one stopped by
        // a failed ASSERT.
        EXPECT_EQ(server().postJson("/api/client/login", Json{{"username", "ann"}, {"password", "pw"}}).json,
                  m_profile);
        EXPECT_EQ(server().get("/api/client/accounts?personId=" + m_id).json.size(), 4u);
    }

    BackendProcess::Reply chat(const std::vector<std::pair<std::string, std::string>>& fields,
                               const std::vector<BackendProcess::FilePart>& files = {}) {
        return server().postForm("/api/chat/messages", fields, files);
    }

    Json m_profile;
    std::string m_id;
};

TEST_F(BadInput, MalformedOrNonObjectJsonIsRefusedOnEveryJsonRoute) {
    const std::string routes[] = {"/api/settings",      "/api/security/unlock",
                                  "/api/client/login",  "/api/client/register",
                                  "/api/client/switch", "/api/client/notifications?personId=" + m_id};
    // Three kinds of bad body: broken syntax (cut off, a missing value, a stray closing brace),
    // valid JSON that is not an object, and a string holding the byte 0xFF, which never occurs in
    // UTF-8. They go through postRaw because a Json value could not carry them.
    const std::string bodies[] = {
        "{",        "{\"theme\":}", "nul",        "[1,2]",
        "\"text\"", "42",           "{\"a\":1}}", std::string("{\"theme\":\"\xff\"}")};
    for (const auto& route : routes) {
        for (const auto& body : bodies) {
            SCOPED_TRACE(route + " " + body);
            expectError(server().postRaw(route, body, "application/json"), 400);
        }
    }
}

TEST_F(BadInput, WrongMemberTypesAreRefusedWithoutChangingAnything) {
    const auto before = server().get("/api/settings").json;
    // Each body is a well-formed object with a member that is missing, empty or of the wrong type
    // or range. 18446744073709551615 is the largest unsigned 64-bit number and would become -1 if
    // cast to a signed one. The pair of a good theme and a bad translucentSidebar shows that a
    // request is checked as a whole: storing the theme first would break the comparison of the
    // settings below.
    const std::pair<std::string, Json> cases[] = {
        {"/api/settings", Json{{"opacityPercent", 80.5}}},
        {"/api/settings", Json{{"opacityPercent", "80"}}},
        {"/api/settings", Json{{"contrastPercent", true}}},
        {"/api/settings", Json{{"opacityPercent", 18446744073709551615ULL}}},
        {"/api/settings", Json{{"theme", 5}}},
        {"/api/settings", Json{{"theme", ""}}},
        {"/api/settings", Json{{"theme", "light"}, {"translucentSidebar", "false"}}},
        {"/api/client/login", Json{{"username", 7}, {"password", "pw"}}},
        {"/api/client/login", Json{{"username", "ann"}}},
        {"/api/client/register", Json{{"name", "A"}, {"username", Json::array()}, {"password", "pw"}}},
        {"/api/client/register", Json{{"name", "A"}, {"username", "   "}, {"password", "pw"}}},
        {"/api/client/register", Json{{"name", "A"}, {"username", "new"}, {"password", ""}}},
        {"/api/client/register", Json{{"name", "A"}, {"username", "a\tb"}, {"password", "pw"}}},
        {"/api/client/switch", Json{{"personId", m_id}, {"name", "Atlas"}, {"launch", true}}},
        {"/api/client/switch", Json{{"personId", 1.0}, {"name", "Atlas"}, {"launch", true}}},
        {"/api/client/switch", Json{{"personId", m_profile["id"]}, {"name", 3}, {"launch", true}}},
        {"/api/client/switch", Json{{"personId", m_profile["id"]}, {"name", "Atlas"}, {"launch", "yes"}}},
        {"/api/security/unlock", Json{{"value", 123456}}},
    };
    for (const auto& [route, body] : cases) {
        SCOPED_TRACE(route + " " + body.dump());
        expectError(server().postJson(route, body), 400);
    }
    EXPECT_EQ(server().get("/api/settings").json, before);
    // The refused switches must not have moved the active mark away from the first account.
    EXPECT_EQ(server().get("/api/client/accounts?personId=" + m_id).json[0]["active"], true);
}

TEST_F(BadInput, BadPersonIdsInQueries) {
    // The first query is absent altogether. %2B1 decodes to "+1", which a lenient number parser
    // would take as 1; the row of nines exceeds a signed 64-bit integer; and "1 OR 1" begins with
    // a valid number, so parsing must not stop at the first non-digit.
    for (const char* query : {"", "?personId=", "?personId=abc", "?personId=1.0", "?personId=%2B1",
                              "?personId=99999999999999999999", "?personId=1%20OR%201"}) {
        SCOPED_TRACE(query);
        expectError(server().get(std::string("/api/client/accounts") + query), 400);
    }
    // The person id is valid here, so the refusal is down to the viewer value alone.
    expectError(server().get("/api/chat/messages?personId=" + m_id + "&viewer=admin"), 400);
}

TEST_F(BadInput, UnknownPathsAndMediaNamesAreJsonNotFound) {
    // The first media name has the form the server gives its own files, 32 hex digits and .png,
    // but no such file exists. In the others %2F and %2E decode to a slash and a dot, so the check
    // has to hold for the decoded name. tarvik.sqlite3 does exist in the data directory and must
    // still be answered with 404.
    for (const char* path : {"/api/nothing", "/api/media/0123456789abcdef0123456789abcdef.png",
                             "/api/media/..%2F..%2Ftarvik.sqlite3", "/api/media/%2E%2E",
                             "/api/media/tarvik.sqlite3", "/api/../data/tarvik.sqlite3"}) {
        SCOPED_TRACE(path);
        expectError(server().get(path), 404);
    }
}

TEST_F(BadInput, OversizeBodiesAndUploadsGet413) {
    // 70 KiB in one member puts the JSON body over its limit of 64 KiB.
    const std::string bigName(70 * 1024, 'x');
    expectError(server().postJson("/api/client/register",
                                  Json{{"name", bigName}, {"username", "big"}, {"password", "pw"}}),
                413);

    // One byte over 20 MiB is still below the 21 MiB at which reading of an upload body stops, so
    // the size of the file itself has to be checked. The 22 MiB file further down passes the body
    // limit too.
    const std::string justTooBig(20 * 1024 * 1024 + 1, '\0');
    expectError(chat({{"personId", m_id}, {"sender", "client"}, {"kind", "voice"}, {"text", ""}},
                     {{"media", "big.m4a", justTooBig}}),
                413);
    const std::string farTooBig(22 * 1024 * 1024, '\0');
    expectError(chat({{"personId", m_id}, {"sender", "client"}, {"kind", "voice"}, {"text", ""}},
                     {{"media", "big.m4a", farTooBig}}),
                413);
    EXPECT_TRUE(server().get("/api/chat/messages?personId=" + m_id).json.empty());
}

// Nesting as deep as the body limit allows: {"theme":[[[[... 30,000 levels in 60 KB. Turning it into
// the server's JSON type goes down one level at a time on the handler thread's stack, which is
// 1 MiB on Windows; the second round runs this server under that limit.
TEST_F(BadInput, DeeplyNestedBodiesAreRefusedBeforeParsing) {
    const std::string routes[] = {"/api/settings",      "/api/security/unlock",
                                  "/api/client/login",  "/api/client/register",
                                  "/api/client/switch", "/api/client/notifications?personId=" + m_id};
    // The body is 9 + 30000 + 30000 + 1 = 60,010 bytes, under the 65,536 of the size limit, so the
    // answer must come from the nesting check and not be a 413.
    const std::string deep = "{\"theme\":" + std::string(30000, '[') + std::string(30000, ']') + "}";
    const std::string tooDeep = "the request body is nested deeper than 64 levels";
    // levels counts the outer object.
    const auto nested = [](int levels) {
        return "{\"ignored\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    struct Case {
        std::string route;
        std::string body;
        int status;
    };
    // nested(64) is the object plus 63 arrays, the deepest body still accepted; nested(65) has one
    // array more. In the last body, a scan that took the escaped quote for the end of the text
    // would count 100 open brackets and refuse it.
    const Case edges[] = {
        {"/api/settings", nested(64), 200},
        {"/api/settings", nested(65), 400},
        // Brackets in a text, after an escaped quote, are no nesting.
        {"/api/security/unlock", "{\"value\":\"\\\"" + std::string(100, '[') + "\"}", 200},
    };
    for (const int stackKiB : {0, 1024}) {
        SCOPED_TRACE(stackKiB == 0 ? "default stack" : "1 MiB stack");
        if (stackKiB != 0) {
            // The first round uses the server that SetUp started. The restart has to keep the
            // stored data, since TearDown still logs in as the client registered before it.
            restart({}, stackKiB);
        }
        for (const auto& route : routes) {
            SCOPED_TRACE(route);
            // The message is compared as well, because an array as the theme would earn a 400 for
            // its type alone.
            expectError(server().postRaw(route, deep, "application/json"), 400, tooDeep);
        }
        for (const auto& [route, body, status] : edges) {
            SCOPED_TRACE(route + " " + body.substr(0, 40));
            const auto reply = server().postRaw(route, body, "application/json");
            EXPECT_EQ(reply.status, status) << reply.body;
        }
        EXPECT_EQ(server().get("/api/health").status, 200);
    }
}

// A JSON body larger than the limit is refused before it is read: the server answers and closes
// the connection while the body has not yet been sent, or has been sent only in part.
TEST_F(BadInput, OversizeJsonBodiesAreRefusedBeforeTheyAreRead) {
    const QByteArray routes[] = {
        "/api/settings",      "/api/security/unlock",
        "/api/client/login",  "/api/client/register",
        "/api/client/switch", "/api/client/notifications?personId=" + QByteArray(m_id.c_str())};
    struct Case {
        QByteArray framing; // the header that tells how long the body is
        QByteArray bodyPart;
    };
    // 80 KiB in a single chunk already exceeds the 64 KiB limit. Its size line reads 14000, which
    // is 81,920 in hex, and the closing chunk of size 0 is never sent, so the body stays
    // incomplete.
    const QByteArray chunk(80 * 1024, ' ');
    // The first case announces 20 MiB and sends none of it, so the refusal can rest only on the
    // header.
    const Case cases[] = {
        {"content-length: 20971520", {}},
        // No length given: read until it passes the limit.
        {"transfer-encoding: chunked", QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n"},
    };
    for (const auto& route : routes) {
        for (const auto& [framing, bodyPart] : cases) {
            SCOPED_TRACE(route.toStdString() + " " + framing.toStdString());
            const auto answer = answerToAnUnfinishedRequest(
                server().port(),
                "POST " + route + " HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-type: application/json\r\n" +
                    framing + "\r\n\r\n",
                bodyPart);
            EXPECT_TRUE(answer.closed);
            EXPECT_EQ(answer.status, 413);
            EXPECT_EQ(answer.json, (Json{{"error", "the request body is larger than 64 KiB"}}));
        }
    }
}

TEST_F(BadInput, UploadedFileNamesNeverChooseWhereFilesGo) {
    // The length 7 keeps the zero byte inside "a\0b.png"; without it the string would end after
    // the "a".
    const std::string names[] = {"../../x.png",
                                 "/etc/passwd",
                                 "C:\\Windows\\evil.png",
                                 std::string("a\0b.png", 7),
                                 "..",
                                 "media/../../tarvik.sqlite3"};
    for (const auto& name : names) {
        const auto reply = chat({{"personId", m_id}, {"sender", "client"}, {"kind", "image"}, {"text", ""}},
                                {{"media", name, pngBytes}});
        EXPECT_EQ(reply.status, 201) << reply.body;
    }
    const QDir data(dataDirectory());
    // As many files as uploads means that no upload overwrote another and none was dropped. The
    // pattern below shows that even the extension is not copied from the client: "/etc/passwd" has
    // none, yet its file ends in .png.
    EXPECT_EQ(QDir(data.filePath("media")).entryList(QDir::Files).size(),
              static_cast<qsizetype>(std::size(names)));
    for (const auto& file : QDir(data.filePath("media")).entryList(QDir::Files))
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}\\.png$").match(file).hasMatch()) << file.toStdString();
    // The prefix match leaves room for the files SQLite may keep beside its database, such as a
    // journal.
    for (const auto& entry : data.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(entry == "media" || entry.startsWith("tarvik.sqlite3")) << entry.toStdString();
    EXPECT_FALSE(QDir(dataDirectory() + "/../..").exists("x.png"));
}

TEST_F(BadInput, BrokenChatFormsAreRefused) {
    const std::vector<std::pair<std::string, std::string>> fine = {
        {"personId", m_id}, {"sender", "client"}, {"kind", "text"}, {"text", "hi"}};
    const std::string boundary = "tarvik-form-boundaryABC";
    const std::string good = BackendProcess::formBody(boundary, fine, {});
    const std::string contentType = "multipart/form-data; boundary=" + boundary;

    // Each entry spoils one thing: the content type, a missing or different boundary, a body cut
    // by 10 bytes, a part without a content-disposition, a transfer encoding on a part, and no
    // body at all.
    const std::pair<std::string, std::string> raw[] = {
        {good, "application/json"},
        {good, "multipart/form-data"},
        {good, "multipart/form-data; boundary=other"},
        {good.substr(0, good.size() - 10), contentType},
        {"--" + boundary + "\r\ncontent-type: text/plain\r\n\r\nx\r\n--" + boundary + "--\r\n", contentType},
        {"--" + boundary +
             "\r\ncontent-disposition: form-data; name=\"text\"\r\ncontent-transfer-encoding: base64" +
             "\r\n\r\naGk=\r\n--" + boundary + "--\r\n",
         contentType},
        {"", contentType},
    };
    for (const auto& [body, type] : raw) {
        SCOPED_TRACE(type + " | " + body);
        const auto reply = server().postRaw("/api/chat/messages", body, type);
        EXPECT_TRUE(reply.status == 400 || reply.status == 415) << reply.body;
        // The status was settled above; this call adds the check that the reply is a proper JSON
        // error.
        expectError(reply, reply.status);
    }

    // The multipart syntax is sound here and the contents are wrong: a missing or bad person id,
    // blank text, an unknown kind, an image without a file, a file on a text message or under the
    // wrong field name, and 4001 characters of text. In "\xc3\x28" the first byte opens a two-byte
    // UTF-8 sequence that the second does not continue.
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::vector<BackendProcess::FilePart>>
        forms[] = {
            {{{"sender", "client"}, {"kind", "text"}, {"text", "no person"}}, {}},
            {{{"personId", "x"}, {"sender", "client"}, {"kind", "text"}, {"text", "hi"}}, {}},
            {{{"personId", m_id}, {"sender", "client"}, {"kind", "text"}, {"text", "   "}}, {}},
            {{{"personId", m_id}, {"sender", "client"}, {"kind", "video"}, {"text", "hi"}}, {}},
            {{{"personId", m_id}, {"sender", "client"}, {"kind", "image"}, {"text", ""}}, {}},
            {{{"personId", m_id}, {"sender", "client"}, {"kind", "text"}, {"text", "hi"}},
             {{"media", "a.png", pngBytes}}},
            {{{"personId", m_id}, {"sender", "client"}, {"kind", "image"}, {"text", ""}},
             {{"photo", "a.png", pngBytes}}},
            {{{"personId", m_id},
              {"sender", "client"},
              {"kind", "text"},
              {"text", std::string("bad \xc3\x28 utf8")}},
             {}},
            {{{"personId", m_id}, {"sender", "client"}, {"kind", "text"}, {"text", std::string(4001, 'a')}},
             {}},
        };
    for (const auto& [fields, files] : forms) {
        SCOPED_TRACE(fields.front().second);
        expectError(chat(fields, files), 400);
    }
    // The form is complete and valid, but a sender of admin is not allowed on this route, hence
    // 403 and not 400.
    expectError(chat({{"personId", m_id}, {"sender", "admin"}, {"kind", "text"}, {"text", "spoof"}}), 403);
    // The .png name does not help: the bytes decide the type, and these are SVG text.
    expectError(chat({{"personId", m_id}, {"sender", "client"}, {"kind", "image"}, {"text", ""}},
                     {{"media", "a.png", "<svg onload=alert(1)>"}}),
                415);
    EXPECT_TRUE(server().get("/api/chat/messages?personId=" + m_id).json.empty());
}

TEST_F(BadInput, EscapedAndUnknownFieldNamesAreParsedAndIgnored) {
    // The odd name holds quotes and a line break, which would end the part's header early if
    // written unescaped. It stands before kind and text, so both are found only if parsing carries
    // on correctly after it.
    const auto reply = chat({{"personId", m_id},
                             {"sender", "client"},
                             {"odd \"name\"\r\nwith a break", "ignored"},
                             {"kind", "text"},
                             {"text", "still fine"}});
    ASSERT_EQ(reply.status, 201) << reply.body;
    EXPECT_EQ(reply.json[0]["text"], "still fine");
}

TEST_F(BadInput, SqlMetacharactersAreStoredAsPlainText) {
    // Quotes, a statement end, a comment, the LIKE wildcards % and _ and a backslash: text that
    // would alter a statement if it were pasted into one.
    const std::string nasty = "Robert'); DROP TABLE clients;-- \" % _ \\ ;";
    const auto profile = registerClient(nasty, nasty, nasty + " name");
    EXPECT_EQ(profile["username"], nasty);
    EXPECT_EQ(profile["name"], nasty + " name");
    const auto login = server().postJson("/api/client/login", Json{{"username", nasty}, {"password", nasty}});
    EXPECT_EQ(login.json, profile);
    // Pasted into a query, these values would make its condition true for any row; bound as values
    // they match no client.
    expectError(server().postJson("/api/client/login",
                                  Json{{"username", "' OR '1'='1"}, {"password", "' OR '1'='1"}}),
                401, "wrong password");

    const auto id = std::to_string(profile["id"].get<long long>());
    const auto sent = chat({{"personId", id}, {"sender", "client"}, {"kind", "text"}, {"text", nasty}});
    ASSERT_EQ(sent.status, 201) << sent.body;
    EXPECT_EQ(sent.json[0]["text"], nasty);

    // Any non-empty text passes as a theme. Reading it back also shows that the settings table is
    // still there.
    ASSERT_EQ(server().postJson("/api/settings", Json{{"theme", "x'; DROP TABLE settings;--"}}).status, 200);
    EXPECT_EQ(server().get("/api/settings").json["theme"], "x'; DROP TABLE settings;--");
    // The account name has to match as a whole, so the added condition yields an unknown account
    // and 404.
    expectError(
        server().postJson("/api/client/switch",
                          Json{{"personId", profile["id"]}, {"name", "Atlas' OR '1'='1"}, {"launch", true}}),
        404);
}
