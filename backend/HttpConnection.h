#pragma once

#include "backend/HttpLimits.h"
#include "backend/HttpRequestParser.h"
#include "backend/HttpResponse.h"
#include "backend/HttpRoutes.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// One client connection, driven on the server's I/O thread: reads a request within the limits,
// hands it to a worker, writes the reply, then waits for the next request or closes. Every
// phase but the handler's own has a deadline, so a slow or silent client holds no thread and,
// past its deadline, no socket.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    struct Context {
        const HttpRoutes& routes;
        const HttpLimits& limits;
        boost::asio::thread_pool& workers;
        std::atomic<std::size_t>& open;
        // Bytes of request bodies held now, against HttpLimits::bodyBytesAtOnce.
        std::atomic<std::size_t>& bodyBytes;
    };

    HttpConnection(boost::asio::ip::tcp::socket socket, Context context);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // The connection's strand: every call below runs there.
    const boost::asio::any_io_executor& executor() { return m_executor; }

    void start();
    // Answers 503 without reading a request: the server is at its connection cap.
    void refuseBusy();

private:
    enum class Phase { Idle, Head, Body, Handling, Writing, Lingering, Closed };

    void awaitRequest();
    void read(std::size_t most);
    void onRead(const boost::system::error_code& error, std::size_t bytes);
    std::string_view buffered() const;
    void parseHead();
    void onHeader();
    void readBody();
    void parseBody();
    void dispatch();
    HttpResponse handle();
    void finish(HttpResponse response);
    // Answers and closes without reading the rest of the request.
    void refuse(int status, const std::string& message = {});
    void write(const HttpResponse& response, bool keepAlive);
    void linger();
    void close();
    void arm(std::chrono::milliseconds timeout);
    void disarm();
    // Counts a body of this many bytes against the server's total; false when it does not fit.
    bool holdBody(std::size_t bytes);
    void releaseBody();

    boost::asio::any_io_executor m_executor;
    boost::asio::ip::tcp::socket m_socket;
    boost::asio::steady_timer m_timer;
    Context m_context;
    boost::beast::flat_buffer m_buffer;
    std::optional<HttpRequestParser> m_parser;
    const HttpRoutes::Route* m_route = nullptr;
    Phase m_phase = Phase::Idle;
    bool m_headRequest = false;
    std::size_t m_lingerLeft = 0;
    std::size_t m_bodyHeld = 0;
    std::chrono::milliseconds m_lingerTimeout;
    // What a write holds until it completes.
    std::string m_writeHead;
    std::shared_ptr<const std::string> m_writeBody;
};

} // namespace backend
