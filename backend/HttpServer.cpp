#include "backend/HttpServer.h"

#include "backend/HttpConnection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#endif

namespace backend {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

struct HttpServer::Loop {
    explicit Loop(HttpServer& server)
        : workers(server.m_limits.workerThreads)
        , context{server.m_routes, server.m_limits, workers, server.m_open, server.m_bodyBytes} {}

    // Declared first, destroyed last: the workers are joined and the sockets closed before it goes.
    asio::io_context io;
    asio::thread_pool workers;
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};
    HttpConnection::Context context;
};

HttpServer::HttpServer(HttpLimits limits)
    : m_limits(limits)
    , m_loop(std::make_unique<Loop>(*this)) {}

HttpServer::~HttpServer() {
    stop();
    m_loop.reset();
}

int HttpServer::bind(const std::string& host, int port) {
    auto& acceptor = m_loop->acceptor;
    error_code error;
    tcp::resolver resolver(m_loop->io);
    const auto endpoints = resolver.resolve(host, std::to_string(port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error)
        return -1;
    for (const auto& entry : endpoints) {
        acceptor.close(error);
        acceptor.open(entry.endpoint().protocol(), error);
        if (error)
            continue;
#ifdef _WIN32
        // Never SO_REUSEADDR here: on Windows it lets a second backend take the same port.
        BOOL yes = TRUE;
        setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&yes), sizeof(yes));
#else
        // As servers do: the port is free again while closed connections to it linger in TIME-WAIT.
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
        acceptor.bind(entry.endpoint(), error);
        if (!error)
            acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (!error)
            return acceptor.local_endpoint().port();
    }
    acceptor.close(error);
    return -1;
}

bool HttpServer::listen() {
    if (!m_loop->acceptor.is_open())
        return false;
    accept();
    // A handler that throws (no memory for a buffer, say) costs its own connection, never the
    // thread that serves all the others.
    const auto run = [this] {
        for (;;) {
            try {
                m_loop->io.run();
                return;
            } catch (const std::exception& error) {
                std::cerr << "http: " << error.what() << std::endl;
            }
        }
    };
    std::vector<std::thread> more;
    for (std::size_t i = 1; i < m_limits.ioThreads; ++i)
        more.emplace_back(run);
    run();
    for (auto& thread : more)
        thread.join();
    return true;
}

void HttpServer::stop() {
    m_loop->io.stop();
}

void HttpServer::accept() {
    // Each connection on a strand of its own: its handlers never run at once on two I/O threads.
    m_loop->acceptor.async_accept(
        asio::make_strand(m_loop->io), [this](const error_code& error, tcp::socket socket) {
            if (error == asio::error::operation_aborted)
                return;
            if (error) {
                // Out of descriptors, most likely: the connection waits in the backlog meanwhile.
                m_loop->retry.expires_after(std::chrono::milliseconds(100));
                m_loop->retry.async_wait([this](const error_code& waited) {
                    if (!waited)
                        accept();
                });
                return;
            }
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            const auto open = m_open.load();
            if (open < m_limits.maxConnections + m_limits.refusingConnections) {
                const bool busy = open >= m_limits.maxConnections;
                auto connection = std::make_shared<HttpConnection>(std::move(socket), m_loop->context);
                asio::post(connection->executor(), [connection, busy] {
                    if (busy)
                        connection->refuseBusy();
                    else
                        connection->start();
                });
            } else {
                socket.close(ignored);
            }
            accept();
        });
}

} // namespace backend
