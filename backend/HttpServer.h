#pragma once

#include "backend/HttpLimits.h"
#include "backend/HttpRoutes.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace backend {

// The HTTP/1.1 server under the API, on Boost.Beast's parser and Asio: one thread does all the
// socket I/O, event-driven, and a pool of workers runs the handlers. Everything a client can make
// it hold is bounded by HttpLimits and by each route's body limit.
class HttpServer {
public:
    explicit HttpServer(HttpLimits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Filled before listen().
    HttpRoutes& routes() { return m_routes; }
    const HttpLimits& limits() const { return m_limits; }

    // Binds the listening socket; port 0 picks a free one. Returns the port, or -1.
    int bind(const std::string& host, int port);
    // Serves on the calling thread until stop(); false when there is no listening socket.
    bool listen();
    // From any thread.
    void stop();
    std::size_t openConnections() const { return m_open.load(); }

private:
    struct Loop;
    void accept();

    HttpLimits m_limits;
    HttpRoutes m_routes;
    std::atomic<std::size_t> m_open{0};
    std::atomic<std::size_t> m_bodyBytes{0};
    std::unique_ptr<Loop> m_loop;
};

} // namespace backend
