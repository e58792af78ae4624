/*
 * Runs one client connection as a state machine: it waits for a request, parses the head, reads
 * the body, runs the handler, writes the response, and then waits again or drains and closes.
 * m_phase says which step is running, and callbacks check it because a timeout may have closed the
 * connection meanwhile. Handlers normally run on a worker, and the result is posted back to the
 * socket's executor. Pending operations hold a shared_ptr to the connection, which keeps it alive
 * until the last one ends.
 */
#include "backend/HttpConnection.h"

#include "backend/HttpRange.h"
#include "backend/Text.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <array>
#include <iostream>

namespace backend {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Reads in the header phase are small, so that an idle connection costs little and a refusal
// comes after at most the limit and one read.
constexpr std::size_t headRead = 4 * 1024;
constexpr std::size_t bodyRead = 64 * 1024;
constexpr std::size_t lingerRead = 16 * 1024;
// The most of a refused body with a declared length that is read and dropped.
constexpr std::size_t maxLingerBody = 64 * 1024 * 1024;
constexpr std::chrono::milliseconds busyLinger{1000};

// At namespace scope, because async_write does not copy its data and the text must outlive the
// write.
const std::string continueLine = "HTTP/1.1 100 Continue\r\n\r\n";

// True for headers that write() decides itself; one set by a handler as well could contradict the
// real body length. Comparing the sizes first makes the prefix test a full, case-insensitive
// comparison.
bool isFramingHeader(std::string_view name) {
    for (const char* framing : {"Content-Length", "Connection", "Transfer-Encoding", "Keep-Alive"})
        if (name.size() == std::string_view(framing).size() && text::startsWithNoCase(name, framing))
            return true;
    return false;
}

} // namespace

HttpConnection::HttpConnection(tcp::socket socket, Context context)
    : m_executor(socket.get_executor())
    , m_socket(std::move(socket))
    , m_timer(m_executor)
    , m_context(context)
    , m_buffer(context.limits.requestLine + context.limits.headerBytes + 4 + bodyRead)
    , m_lingerTimeout(context.limits.lingerTimeout) {
    ++m_context.open;
}

HttpConnection::~HttpConnection() {
    releaseBody();
    --m_context.open;
}

// Reserves bytes from a budget shared by all connections, or returns false without taking any. The
// min() keeps the unsigned subtraction from wrapping. With a budget of 100 and 70 held, 40 is
// refused because 30 are left. If another thread changes the total first, the exchange fails,
// reloads held and the check runs again.
bool HttpConnection::holdBody(std::size_t bytes) {
    auto held = m_context.bodyBytes.load();
    do {
        if (bytes > m_context.limits.bodyBytesAtOnce - std::min(held, m_context.limits.bodyBytesAtOnce))
            return false;
    } while (!m_context.bodyBytes.compare_exchange_weak(held, held + bytes));
    m_bodyHeld += bytes;
    return true;
}

// Zeroing the share means a second call gives back nothing, so awaitRequest() and the destructor
// can both call it.
void HttpConnection::releaseBody() {
    m_context.bodyBytes -= m_bodyHeld;
    m_bodyHeld = 0;
}

void HttpConnection::start() {
    awaitRequest();
}

void HttpConnection::refuseBusy() {
    m_lingerTimeout = std::min(m_lingerTimeout, busyLinger);
    refuse(503);
}

// Resets what belongs to the last request. Its body budget is given back only here, once the
// response is written, because the handler needed the body until then.
void HttpConnection::awaitRequest() {
    m_parser.emplace(m_context.limits);
    releaseBody();
    m_route = nullptr;
    m_headRequest = false;
    if (m_buffer.size() > 0) {
        // The next request came with the last one.
        m_phase = Phase::Head;
        arm(m_context.limits.headerTimeout);
        parseHead();
        return;
    }
    m_phase = Phase::Idle;
    arm(m_context.limits.idleTimeout);
    read(headRead);
}

void HttpConnection::read(std::size_t most) {
    const auto room = m_buffer.max_size() - m_buffer.size();
    if (room == 0) {
        // A chunk line or trailer that fills the whole buffer.
        refuse(400);
        return;
    }
    m_socket.async_read_some(m_buffer.prepare(std::min(most, room)),
                             [self = shared_from_this()](const error_code& error, std::size_t bytes) {
                                 self->onRead(error, bytes);
                             });
}

void HttpConnection::onRead(const error_code& error, std::size_t bytes) {
    if (m_phase == Phase::Closed)
        return;
    // Includes the client closing its side; there is no one left to answer, so the connection just
    // closes.
    if (error) {
        close();
        return;
    }
    m_buffer.commit(bytes);
    switch (m_phase) {
    case Phase::Idle:
        m_phase = Phase::Head;
        // Set once, when the first bytes arrive. Later reads of the head do not set it again, so a
        // client sending byte by byte still has one deadline for the whole head.
        arm(m_context.limits.headerTimeout);
        parseHead();
        break;
    case Phase::Head:
        parseHead();
        break;
    case Phase::Body:
        parseBody();
        break;
    case Phase::Lingering:
        m_buffer.consume(m_buffer.size());
        // Drops what arrives and closes once the allowance is used up, even if the client keeps
        // sending.
        if (bytes >= m_lingerLeft) {
            close();
            return;
        }
        m_lingerLeft -= bytes;
        read(lingerRead);
        break;
    default:
        break;
    }
}

std::string_view HttpConnection::buffered() const {
    const auto data = m_buffer.data();
    return {static_cast<const char*>(data.data()), data.size()};
}

void HttpConnection::parseHead() {
    error_code error;
    m_buffer.consume(m_parser->put(m_buffer.data(), error));
    if (error == http::error::need_more) {
        // Beast's own limit is the whole head's; a request line is cut off at its own.
        if (m_parser->request().method.empty() && m_buffer.size() > m_context.limits.requestLine &&
            buffered().find('\n') == std::string_view::npos) {
            refuse(414);
            return;
        }
        read(headRead);
        return;
    }
    if (error == http::error::header_limit) {
        refuse(m_parser->overflow(buffered()) == HttpRequestParser::Overflow::RequestLine ? 414 : 431);
        return;
    }
    if (error) {
        refuse(400);
        return;
    }
    if (m_parser->is_header_done())
        onHeader();
    else
        read(headRead);
}

// Decides from the head alone, before the body is read, so a refused upload costs no memory. The
// body is read only after the route is known, its limit holds and the budget has room.
void HttpConnection::onHeader() {
    auto& request = m_parser->request();
    m_headRequest = request.method == "HEAD";
    const bool hasBody = m_parser->chunked() || m_parser->content_length().value_or(0) > 0;

    if (!HttpRoutes::isKnownMethod(request.method)) {
        refuse(400);
        return;
    }
    // The client never compresses; a compressed body is never inflated here.
    if (request.hasHeader("Content-Encoding")) {
        refuse(415);
        return;
    }
    const auto coding = text::lowerAscii(text::trimmed(request.header("Transfer-Encoding")));
    if (!coding.empty() && coding != "chunked") {
        refuse(501);
        return;
    }
    auto match = m_context.routes.find(request.method, request.path);
    if (!match.route) {
        // An unread body would be taken for the next request, so refuse() closes the connection.
        // Without a body the 404 can leave it open.
        if (hasBody)
            refuse(404);
        else
            finish(m_context.routes.refusal(404));
        return;
    }
    m_route = match.route;
    request.pathTail = std::move(match.tail);
    if (!hasBody) {
        dispatch();
        return;
    }
    if (m_route->bodyLimit == 0) {
        refuse(413);
        return;
    }
    const auto declared = m_parser->content_length();
    if (declared && *declared > m_route->bodyLimit) {
        refuse(413, m_route->tooLargeMessage);
        return;
    }
    // Reserves the declared length, or the route's full limit for a chunked body, whose size is
    // not known yet.
    if (!holdBody(declared ? static_cast<std::size_t>(*declared) : m_route->bodyLimit)) {
        refuse(503);
        return;
    }
    // A chunked body counts against the same limit as it streams in.
    m_parser->setBodyLimit(m_route->bodyLimit);
    // Lets one put() go through as much of the buffered body as it can.
    m_parser->eager(true);
    m_phase = Phase::Body;
    arm(m_context.limits.bodyTimeout);
    // The client is holding its body back until it gets this line. If body bytes are already here,
    // it did not wait and the line is left out.
    if (text::lowerAscii(text::trimmed(request.header("Expect"))) == "100-continue" && m_buffer.size() == 0) {
        asio::async_write(m_socket, asio::buffer(continueLine),
                          [self = shared_from_this()](const error_code& error, std::size_t) {
                              if (self->m_phase != Phase::Body)
                                  return;
                              if (error)
                                  self->close();
                              else
                                  self->read(bodyRead);
                          });
        return;
    }
    // The start of the body, or all of it, may have come in the same read as the head.
    parseBody();
}

void HttpConnection::parseBody() {
    while (m_buffer.size() > 0 && !m_parser->is_done()) {
        error_code error;
        const auto used = m_parser->put(m_buffer.data(), error);
        m_buffer.consume(used);
        if (error == http::error::need_more)
            break;
        // Concerns chunked bodies, as a declared length over the limit was refused in onHeader().
        if (error == http::error::body_limit) {
            refuse(413, m_route->tooLargeMessage);
            return;
        }
        if (error == http::error::header_limit) {
            refuse(431);
            return;
        }
        if (error) {
            refuse(400);
            return;
        }
        // Without progress the loop would spin on the same bytes; stopping leads to another read.
        if (used == 0)
            break;
    }
    if (m_parser->is_done())
        dispatch();
    else
        read(bodyRead);
}

void HttpConnection::dispatch() {
    m_phase = Phase::Handling;
    // No deadline runs during the handler, so slow work such as password hashing is not cut off.
    disarm();
    if (m_route->onEventLoop) {
        finish(handle());
        return;
    }
    asio::post(m_context.workers, [self = shared_from_this()] {
        auto response = self->handle();
        asio::post(self->m_socket.get_executor(),
                   [self, response = std::move(response)]() mutable { self->finish(std::move(response)); });
    });
}

// Usually runs on a worker. It can read the parser and the route without a lock because nothing
// else changes them in the Handling phase.
HttpResponse HttpConnection::handle() {
    const auto& request = m_parser->request();
    HttpResponse response;
    try {
        m_route->handler(request, response);
        if (response.status == -1)
            response.status = 200;
    } catch (const std::exception& error) {
        std::cerr << request.method << " " << request.path << ": " << error.what() << std::endl;
        response = m_context.routes.refusal(500);
    }
    if (response.status == 200 && request.hasHeader("Range")) {
        const auto size = response.body().size();
        if (!HttpRange::apply(request.header("Range"), response)) {
            response = m_context.routes.refusal(416);
            response.setHeader("Content-Range", "bytes */" + std::to_string(size));
        }
    }
    return response;
}

void HttpConnection::finish(HttpResponse response) {
    if (m_phase == Phase::Closed)
        return;
    write(response, m_parser->keep_alive());
}

void HttpConnection::refuse(int status, const std::string& message) {
    // What the client still sends of a declared body is dropped unread, up to a bound, so that a
    // client that sends its whole request before reading sees this answer.
    std::size_t declared = 0;
    // refuseBusy() can get here before any parser exists. With 100 MiB still to come, the
    // allowance is capped at 64 MiB; a chunked body has no declared rest and gets lingerBytes.
    if (m_parser && m_parser->is_header_done())
        declared = static_cast<std::size_t>(
            std::min<std::uint64_t>(m_parser->content_length_remaining().value_or(0), maxLingerBody));
    m_lingerLeft = std::max(m_context.limits.lingerBytes, declared);
    write(m_context.routes.refusal(status, message), false);
}

void HttpConnection::write(const HttpResponse& response, bool keepAlive) {
    m_phase = Phase::Writing;
    arm(m_context.limits.writeTimeout);
    const auto body = response.sharedBody();
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
    head +=
        std::string_view(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(response.status))));
    head += "\r\n";
    for (const auto& [name, value] : response.headers()) {
        if (!isFramingHeader(name))
            head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    if (keepAlive)
        head += "Keep-Alive: timeout=" +
                std::to_string(std::max<long long>(1, m_context.limits.idleTimeout.count() / 1000)) + "\r\n";
    else
        head += "Connection: close\r\n";
    head += "\r\n";
    // Kept in members because async_write only refers to the memory. The body is shared, so a
    // cached reply is sent without a copy.
    m_writeHead = std::move(head);
    m_writeBody = body;
    // A HEAD request gets the same Content-Length as a GET, but no body bytes.
    const std::array<asio::const_buffer, 2> buffers{
        asio::buffer(m_writeHead), m_headRequest ? asio::const_buffer() : asio::buffer(*m_writeBody)};
    asio::async_write(m_socket, buffers,
                      [self = shared_from_this(), keepAlive](const error_code& error, std::size_t) {
                          self->m_writeHead.clear();
                          self->m_writeBody.reset();
                          if (self->m_phase == Phase::Closed)
                              return;
                          if (error) {
                              self->close();
                          } else if (keepAlive) {
                              if (self->m_buffer.size() == 0)
                                  self->m_buffer.shrink_to_fit();
                              self->awaitRequest();
                          } else {
                              self->linger();
                          }
                      });
}

void HttpConnection::linger() {
    m_phase = Phase::Lingering;
    error_code ignored;
    // Ends the sending side and keeps reading. Closing with unread input can make TCP reset the
    // connection, and the client might lose the answer.
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    m_buffer.consume(m_buffer.size());
    m_buffer.shrink_to_fit();
    if (m_lingerLeft == 0) {
        close();
        return;
    }
    arm(m_lingerTimeout);
    read(lingerRead);
}

void HttpConnection::close() {
    if (m_phase == Phase::Closed)
        return;
    // Set first, so callbacks of the operations cancelled here see Closed and do nothing.
    m_phase = Phase::Closed;
    error_code ignored;
    m_timer.cancel();
    m_socket.close(ignored);
}

void HttpConnection::arm(std::chrono::milliseconds timeout) {
    // Replaces the earlier deadline: setting a new expiry cancels the wait still pending.
    m_timer.expires_after(timeout);
    m_timer.async_wait([self = shared_from_this()](const error_code& error) {
        // A wait that had already expired when the timer was set again reports success too.
        if (!error && self->m_timer.expiry() <= std::chrono::steady_clock::now())
            self->close();
    });
}

void HttpConnection::disarm() {
    // Moves the expiry out of reach instead of just cancelling. A wait that has already expired
    // and is queued then finds an expiry in the future and leaves the connection open.
    m_timer.expires_at(std::chrono::steady_clock::time_point::max());
}

} // namespace backend
