/*
 * Gives tests blocking calls on top of asynchronous socket work. flood() resets the state and
 * starts two chains, one that keeps reading and one that keeps writing, and run() then drives both
 * on the calling thread until one sets m_done or the deadline passes. closedWithin() uses only the
 * reading chain. Everything read is appended to m_received, which only flood() clears, so replies
 * to a plain send() are picked up by a later closedWithin() and parsed by received().
 */
#include "RawHttpClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstdlib>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// The first reply in bytes; complete once its head and its declared body are in.
RawHttpClient::Answer parse(const std::string& bytes, bool closed) {
    RawHttpClient::Answer answer;
    answer.closed = closed;
    const auto headEnd = bytes.find("\r\n\r\n");
    const auto lineEnd = bytes.find("\r\n");
    // The prefix is 9 characters long, so the three status digits start at offset 9. Without them
    // the status stays 0.
    if (lineEnd != std::string::npos && bytes.compare(0, 9, "HTTP/1.1 ") == 0)
        answer.status = std::atoi(bytes.substr(9, 3).c_str());
    if (headEnd == std::string::npos)
        return answer;
    // Keeps the last header's CRLF but not the blank line, so a search for a whole header line
    // also matches the last one.
    answer.head = bytes.substr(0, headEnd + 2);
    std::string lower = answer.head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::size_t length = 0;
    // Header names ignore case, so the search runs on a lowered copy. The pattern is 17 characters
    // long, which puts the number right after it. Without this header the length stays 0 and the
    // reply counts as complete with an empty body.
    const auto field = lower.find("\r\ncontent-length:");
    if (field != std::string::npos)
        length = std::strtoull(lower.c_str() + field + 17, nullptr, 10);
    // Bytes beyond the declared length, such as a second pipelined reply, are left out; fewer
    // bytes leave the answer incomplete.
    answer.body = bytes.substr(headEnd + 4, length);
    answer.complete = answer.body.size() == length;
    return answer;
}

} // namespace

RawHttpClient::RawHttpClient(int port) {
    error_code error;
    m_socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)),
                     error);
    m_connected = !error;
}

RawHttpClient::Answer RawHttpClient::received() const {
    return parse(m_received, m_closed);
}

void RawHttpClient::readSome() {
    m_socket.async_read_some(asio::buffer(m_chunk), [this](const error_code& error, std::size_t bytes) {
        if (error) {
            // An aborted read comes from the cancel in run(), that is from our own timeout. Any
            // other error, end of stream included, counts as closed by the server.
            if (error != asio::error::operation_aborted)
                m_closed = true;
            m_stopWriting = true;
            m_done = true;
            return;
        }
        m_received.append(m_chunk.data(), bytes);
        if (m_stopOnReply && parse(m_received, false).complete) {
            m_stopWriting = true;
            m_done = true;
            return;
        }
        readSome();
    });
}

void RawHttpClient::writeNext() {
    if (m_stopWriting || m_sent >= m_total)
        return;
    // Sends the rest of the head first, then the whole filler each time, cut to what is left: head
    // 5, filler 4 and total 10 give writes of 5, 4 and 1. The view points into members, so the
    // bytes outlive the asynchronous write.
    std::string_view piece = m_sent < m_head.size() ? std::string_view(m_head).substr(m_sent) : m_filler;
    piece = piece.substr(0, m_total - m_sent);
    asio::async_write(m_socket, asio::buffer(piece.data(), piece.size()),
                      [this](const error_code& error, std::size_t bytes) {
                          m_sent += bytes;
                          if (error) {
                              m_stopWriting = true;
                              return;
                          }
                          writeNext();
                      });
}

void RawHttpClient::run(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // An io_context that has run out of work stays stopped until it is restarted, and run() is
    // called many times on the same one.
    m_io.restart();
    while (!m_done && std::chrono::steady_clock::now() < deadline && !m_io.stopped())
        m_io.run_one_until(deadline);
    // Whatever is still pending ends here, before the call returns.
    error_code ignored;
    // The pending handlers hold this and its buffers. Cancelling and then running them to the end
    // means none is left to fire during the next call.
    m_socket.cancel(ignored);
    m_io.restart();
    m_io.run();
}

RawHttpClient::Answer RawHttpClient::flood(std::string_view head, std::string_view filler, std::size_t total,
                                           std::chrono::milliseconds timeout) {
    m_head = std::string(head);
    m_filler = std::string(filler);
    m_total = std::max(total, m_head.size());
    m_sent = 0;
    m_received.clear();
    m_stopWriting = false;
    m_done = false;
    m_stopOnReply = true;
    // Reading starts before writing, so a refusal that arrives in the middle of a long body is
    // seen and stops the writes.
    readSome();
    writeNext();
    run(timeout);
    auto answer = received();
    answer.sent = m_sent;
    return answer;
}

RawHttpClient::Answer RawHttpClient::exchange(std::string_view request, std::chrono::milliseconds timeout) {
    return flood(request, {}, request.size(), timeout);
}

// Blocks until all is written. Errors are dropped because the server may already have closed,
// which closedWithin() then reports.
void RawHttpClient::send(std::string_view bytes) {
    error_code ignored;
    asio::write(m_socket, asio::buffer(bytes.data(), bytes.size()), ignored);
}

bool RawHttpClient::closedWithin(std::chrono::milliseconds timeout) {
    m_stopWriting = true;
    m_done = false;
    // A whole reply must not end this wait; only a close or the timeout does. Earlier bytes are
    // kept.
    m_stopOnReply = false;
    readSome();
    run(timeout);
    return m_closed;
}
