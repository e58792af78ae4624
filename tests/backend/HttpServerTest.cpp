// The HTTP layer on its own, with small limits and short deadlines: what it refuses, when it
// lets go of a connection, and that slow work never holds up the event loop.
#include "RawHttpClient.h"

#include "backend/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using backend::HttpLimits;
using backend::HttpRequest;
using backend::HttpResponse;
using backend::HttpRoutes;
using backend::HttpServer;
using namespace std::chrono_literals;

namespace {

// The bounds are low enough that a test passes them with a few hundred bytes, and the deadlines
// all run out in under a second. There is no body limit here: each route sets its own in start().
HttpLimits smallLimits() {
    HttpLimits limits;
    limits.requestLine = 256;
    limits.headerCount = 8;
    limits.headerBytes = 512;
    limits.idleTimeout = 300ms;
    // Twice the idle timeout, so the deadline test can tell a connection that sent nothing (300
    // ms) from one that stopped inside its header (600 ms).
    limits.headerTimeout = 600ms;
    limits.bodyTimeout = 600ms;
    limits.lingerTimeout = 500ms;
    // The connection-cap test opens exactly this many connections and expects the next one to get
    // 503. Change both together.
    limits.maxConnections = 4;
    limits.refusingConnections = 2;
    // With one worker, a single /slow request is enough to keep the whole pool busy, which the
    // event loop test relies on.
    limits.workerThreads = 1;
    return limits;
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace

// Each test calls start() itself, so it can pass its own limits. The server then listens on
// m_thread while the test body acts as the client, and TearDown() ends both whether or not the
// test passed.
class HttpServerTest : public ::testing::Test {
protected:
    // Refusal text and routes are all in place before the listening thread exists, so nothing
    // changes them while requests are served. A failed ASSERT in here only leaves start(), not the
    // calling test.
    void start(const HttpLimits& limits = smallLimits()) {
        m_server = std::make_unique<HttpServer>(limits);
        auto& routes = m_server->routes();
        // Puts both status and message into the body, so a test can tell from the text alone who
        // refused and why: "refused 413: over 64 bytes" for /json, plain "refused 404" when there
        // is no message.
        routes.setRefusal([](int status, const std::string& message, HttpResponse& response) {
            response.setBody("refused " + std::to_string(status) + (message.empty() ? "" : ": " + message));
        });
        const auto add = [&routes](const char* method, const char* path, std::size_t bodyLimit,
                                   bool onEventLoop, HttpRoutes::Handler handler) {
            HttpRoutes::Route route;
            route.method = method;
            route.path = path;
            route.bodyLimit = bodyLimit;
            // Routes that take no body have no message of their own, so a body sent to them reads
            // just "refused 413".
            route.tooLargeMessage = bodyLimit ? "over 64 bytes" : "";
            route.onEventLoop = onEventLoop;
            route.handler = std::move(handler);
            routes.add(std::move(route));
        };
        // The reply repeats the parameter, which lets a test prove that a request line at the
        // limit arrived uncut. Without the parameter the body is the five bytes of "hello".
        add("GET", "/text", 0, false, [](const HttpRequest& request, HttpResponse& response) {
            response.setBody(request.param("echo").empty() ? "hello" : request.param("echo"));
        });
        // Reports the size the handler sees, so for a chunked request the chunk framing must
        // already be gone: two chunks of 32 give "got 64".
        add("POST", "/json", 64, false, [](const HttpRequest& request, HttpResponse& response) {
            response.setBody("got " + std::to_string(request.body.size()));
        });
        // The only route marked for the event loop; it has to answer even when no worker is free.
        add("GET", "/quick", 0, true,
            [](const HttpRequest&, HttpResponse& response) { response.setBody("quick"); });
        // Holds its worker until the test sets m_release. The five second cap ends the wait even
        // if a test never gets that far.
        add("GET", "/slow", 0, false, [this](const HttpRequest&, HttpResponse& response) {
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (!m_release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(5ms);
            response.setBody("slow");
        });
        // Port 0 lets the system pick a free port, and the clients connect to the number that
        // bind() returns.
        m_port = m_server->bind("127.0.0.1", 0);
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server->listen(); });
    }

    // The order matters: m_release first, or a /slow handler could hold its worker for up to five
    // seconds; then stop(), so that listen() returns; then the join. The two checks cover a test
    // that never started a server and one whose bind failed before the thread was made.
    void TearDown() override {
        m_release = true;
        if (m_server)
            m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Opens a fresh connection for each call and drops it when the answer is in, so it takes up a
    // connection place only for a moment.
    RawHttpClient::Answer get(const std::string& path) {
        RawHttpClient client(m_port);
        return client.exchange("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }

    std::unique_ptr<HttpServer> m_server;
    std::thread m_thread;
    // Set by the test thread and polled by the worker running /slow, hence atomic.
    std::atomic<bool> m_release{false};
    int m_port = 0;
};

TEST_F(HttpServerTest, RefusesWhatIsOverALimitAndTakesWhatIsAtIt) {
    start();
    // The request line without its padding is 24 characters, so the padding is 232 and the line is
    // exactly 256, not counting its CRLF. One more 'p' makes 257 and must give 414.
    const std::string padding(256 - std::string("GET /text?echo= HTTP/1.1").size(), 'p');
    std::string eightHeaders;
    // Eight lines of 8 bytes are only 64 bytes, far below the 512 allowed, so one more line can
    // fail on the count alone.
    for (int i = 0; i < 8; ++i)
        eightHeaders += "X-" + std::to_string(i) + ": v\r\n";
    const std::string json64(64, 'j');
    struct Case {
        const char* name;
        std::string head;
        std::string filler; // sent after the head, again and again up to 4 MiB
        int status;
        std::string body;
    };
    // Chunk sizes are hexadecimal: "20" is 32 bytes, so two such chunks make the 64 that /json
    // takes. "10" is 16 bytes, so four chunks still fit and the fifth, at 80, is over, which shows
    // that the sum counts and not the single chunk. The "without end" cases never send the
    // terminator the server waits for, so it must refuse on size alone. The compressed body is
    // built with an explicit length because it contains zero bytes that would otherwise cut it
    // short.
    const Case cases[] = {
        {"request line at the limit", "GET /text?echo=" + padding + " HTTP/1.1\r\n\r\n", "", 200, padding},
        {"request line one over", "GET /text?echo=" + padding + "p HTTP/1.1\r\n\r\n", "", 414, "refused 414"},
        {"request line without end", "GET /", std::string(1024, 'a'), 414, "refused 414"},
        {"header lines at the limit", "GET /text HTTP/1.1\r\n" + eightHeaders + "\r\n", "", 200, "hello"},
        {"one header line too many", "GET /text HTTP/1.1\r\n" + eightHeaders + "X-9: v\r\n\r\n", "", 431,
         "refused 431"},
        {"header lines without end", "GET /text HTTP/1.1\r\n", "X-A: b\r\n", 431, "refused 431"},
        {"one huge header line", "GET /text HTTP/1.1\r\nX-Big: " + std::string(600, 'b') + "\r\n\r\n", "",
         431, "refused 431"},
        {"header line without end", "GET /text HTTP/1.1\r\nX-Big: ", std::string(1024, 'b'), 431,
         "refused 431"},
        {"declared body at the limit", "POST /json HTTP/1.1\r\nContent-Length: 64\r\n\r\n" + json64, "", 200,
         "got 64"},
        {"declared body one over", "POST /json HTTP/1.1\r\nContent-Length: 65\r\n\r\n", "", 413,
         "refused 413: over 64 bytes"},
        {"chunked body at the limit",
         "POST /json HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + json64.substr(32) +
             "\r\n20\r\n" + json64.substr(32) + "\r\n0\r\n\r\n",
         "", 200, "got 64"},
        {"chunked body over, counted across chunks",
         "POST /json HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         "10\r\n" + std::string(16, 'c') + "\r\n", 413, "refused 413: over 64 bytes"},
        {"chunk line without end", "POST /json HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;a=",
         std::string(1024, 'e'), 400, "refused 400"},
        {"body on a route that takes none", "GET /text HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n", "x", 413,
         "refused 413"},
        {"chunked body on a route that takes none",
         "GET /text HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n", 413, "refused 413"},
        {"body on an unknown path", "POST /nothing HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n", "x", 404,
         "refused 404"},
        {"unknown path without a body", "GET /nothing HTTP/1.1\r\n\r\n", "", 404, "refused 404"},
        {"compressed body", "POST /json HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\n",
         std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10), 415, "refused 415"},
        {"transfer coding other than chunked",
         "POST /json HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", "", 501, "refused 501"},
        {"length and chunked at once",
         "POST /json HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", "", 400,
         "refused 400"},
        {"malformed request line", "GET\r\n\r\n", "", 400, "refused 400"},
        {"method HTTP does not know", "BREW /text HTTP/1.1\r\n\r\n", "", 400, "refused 400"},
    };
    for (const auto& [name, head, filler, status, body] : cases) {
        SCOPED_TRACE(name);
        RawHttpClient client(m_port);
        // Without filler the total is the head's own size, so it goes out once. With filler up to
        // 4 MiB may follow, but flood() stops as soon as a whole reply is in.
        const auto answer = client.flood(head, filler, filler.empty() ? head.size() : 4 * 1024 * 1024);
        EXPECT_EQ(answer.status, status) << answer.head;
        EXPECT_EQ(answer.body, body);
        // After these refusals the server must close, since the client may still be sending bytes
        // that belong to no valid request. A 404 without a body leaves nothing unread, so that
        // case is exempt. The name is compared as a std::string because two const char pointers
        // would compare by address. Two seconds leaves room for the 500 ms linger.
        if (status != 200 && name != std::string("unknown path without a body")) {
            EXPECT_TRUE(answer.closed || client.closedWithin(2s)) << "the connection stays open";
        }
    }
}

TEST_F(HttpServerTest, DeadlinesCloseSlowAndSilentConnections) {
    start();
    struct Case {
        const char* name;
        std::string head;
        std::string trickle; // one byte of it every 50 ms
        std::chrono::milliseconds deadline;
    };
    const Case cases[] = {
        {"never sends anything", "", "", 300ms},
        {"stops halfway through its header", "GET /text HTTP/1.1\r\nX-A: ", "", 600ms},
        {"trickles its header", "GET /text HTTP/1.1\r\n", std::string(1000, 'x'), 600ms},
        {"trickles its body", "POST /json HTTP/1.1\r\nContent-Length: 64\r\n\r\n", std::string(64, 'j'),
         600ms},
        {"keeps an idle connection after a reply", "GET /text HTTP/1.1\r\n\r\n", "", 300ms},
    };
    for (const auto& [name, head, trickle, deadline] : cases) {
        SCOPED_TRACE(name);
        RawHttpClient client(m_port);
        const auto start = std::chrono::steady_clock::now();
        client.send(head);
        bool closed = false;
        for (std::size_t i = 0; !closed && since(start) < 3s; ++i) {
            if (i < trickle.size())
                client.send(trickle.substr(i, 1));
            closed = client.closedWithin(50ms);
        }
        EXPECT_TRUE(closed);
        EXPECT_GE(since(start), deadline - 50ms) << "what came back: " << client.received().head;
        EXPECT_LT(since(start), deadline + 1500ms);
    }
}

TEST_F(HttpServerTest, AtTheConnectionCapNewConnectionsGet503AtOnce) {
    start();
    {
        // Held by pointer because a client owns an io_context and cannot be moved when the vector
        // grows. Leaving the block destroys all four and so frees their places.
        std::vector<std::unique_ptr<RawHttpClient>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<RawHttpClient>(m_port));
            // An unfinished header keeps the connection open and waiting, but only for the 600 ms
            // header timeout, so the refusal has to be checked soon after.
            held.back()->send("GET /text HTTP/1.1\r\n");
        }
        // Until the server has taken them all in.
        for (int i = 0; i < 200 && m_server->openConnections() < 4; ++i)
            std::this_thread::sleep_for(5ms);
        const auto start = std::chrono::steady_clock::now();
        // Even the event loop route is refused, so the cap applies to the connection before any
        // route is chosen.
        const auto refused = get("/quick");
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(refused.body, "refused 503");
        EXPECT_LT(since(start), 1s);
    }
    // The server notices the closed clients a little later, so wait up to about a second for the
    // count to drop before checking that a place is free again.
    for (int i = 0; i < 200 && m_server->openConnections() > 0; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(get("/quick").status, 200);
}

// Bodies held at once are bounded over all connections: one that would pass the bound gets 503
// unread, and the room comes back once a connection moves on from its body.
TEST_F(HttpServerTest, BodiesHeldAtOnceAreBoundedAcrossConnections) {
    HttpLimits limits = smallLimits();
    limits.bodyBytesAtOnce = 100;
    start(limits);
    // Builds only the head. Callers append as much of the declared body as they want to send.
    const auto post = [](std::size_t length) {
        return "POST /json HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    RawHttpClient first(m_port);
    // Only 10 of 60 bytes are sent, yet the next 60 must be refused. Counting received bytes would
    // give 70 and fit in 100; counting declared lengths gives 120 and does not.
    first.send(post(60) + std::string(10, 'j')); // its body still coming
    // Gives the server time to read this head before the second client comes. The rest of the body
    // must still follow within the 600 ms body timeout.
    std::this_thread::sleep_for(100ms);
    {
        RawHttpClient second(m_port);
        const auto refused = second.exchange(post(60) + std::string(60, 'j'));
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(refused.body, "refused 503");
    }
    // What still fits is taken meanwhile.
    EXPECT_EQ(RawHttpClient(m_port).exchange(post(40) + std::string(40, 'j')).body, "got 40");
    // Completes the 60 bytes, so the handler runs and the room is given back. Until then 60 + 40
    // was exactly the bound of 100.
    first.send(std::string(50, 'j'));
    // Kept alive after its reply (closed only when idle for 300 ms).
    EXPECT_FALSE(first.closedWithin(150ms));
    // send() reads nothing, so this reply was collected by the closedWithin() call just above.
    EXPECT_EQ(first.received().body, "got 60");
    // The first connection is still open but idle. If it kept its 60 bytes reserved, this request
    // would get 503.
    EXPECT_EQ(RawHttpClient(m_port).exchange(post(60) + std::string(60, 'j')).body, "got 60");
}

TEST_F(HttpServerTest, EventLoopRoutesAnswerWhileEveryWorkerIsBusy) {
    start();
    RawHttpClient slow(m_port);
    slow.send("GET /slow HTTP/1.1\r\n\r\n");
    // Lets /slow reach the only worker first; otherwise /quick might be answered before any worker
    // was busy.
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get("/quick").body, "quick");
    // Far below the five seconds /slow may take, so the answer cannot have waited for the worker.
    EXPECT_LT(since(start), 1s);
    m_release = true;
    // Reads the reply while checking that the connection is kept. The wait must stay below the 300
    // ms idle timeout, or the server would close by itself.
    EXPECT_FALSE(slow.closedWithin(200ms));
    EXPECT_EQ(slow.received().body, "slow");
}

TEST_F(HttpServerTest, KeepAlivePipeliningHeadAndContinue) {
    start();
    {
        RawHttpClient client(m_port);
        // Both requests go out in one write. The second asks for a close, which marks the end of
        // the stream, and the checks use bytes() because received() parses only the first reply.
        client.send(
            "GET /text?echo=one HTTP/1.1\r\n\r\nGET /text?echo=two HTTP/1.1\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(client.closedWithin(2s));
        const auto& bytes = client.bytes();
        EXPECT_NE(bytes.find("Keep-Alive: timeout="), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("\r\n\r\none"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("Connection: close\r\n\r\ntwo"), std::string::npos) << bytes;
    }
    {
        RawHttpClient client(m_port);
        // HTTP/1.0 closes by default, so the reply must say so although the client sent no
        // Connection header.
        const auto answer = client.exchange("GET /text HTTP/1.0\r\n\r\n");
        EXPECT_EQ(answer.body, "hello");
        EXPECT_NE(answer.head.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(client.closedWithin(2s));
    }
    {
        RawHttpClient client(m_port);
        // The length must be that of the GET reply, 5 for "hello", with no body after it. Raw
        // bytes are checked because the client's parser would take the missing body for an
        // incomplete reply.
        client.send("HEAD /text HTTP/1.1\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(client.closedWithin(2s));
        EXPECT_NE(client.bytes().find("Content-Length: 5\r\n"), std::string::npos);
        EXPECT_EQ(client.bytes().find("hello"), std::string::npos);
    }
    {
        RawHttpClient client(m_port);
        // The two declared bytes are held back until the interim reply has been seen. It must be
        // all that arrives before the body.
        client.send("POST /json HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
        EXPECT_FALSE(client.closedWithin(200ms));
        EXPECT_EQ(client.bytes(), "HTTP/1.1 100 Continue\r\n\r\n");
        // exchange() clears what was received before, so the interim reply is not mistaken for the
        // final one.
        const auto answer = client.exchange("{}");
        EXPECT_EQ(answer.body, "got 2");
    }
}
