#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// A client that writes whatever bytes it is given, as a hostile or broken client would, and reads
// what comes back. Every call is bounded by a timeout.
class RawHttpClient {
public:
    struct Answer {
        int status = 0; // 0: no whole status line came
        std::string head;
        std::string body;
        bool complete = false; // the head and the whole declared body came
        bool closed = false;   // by the server
        std::size_t sent = 0;
    };

    explicit RawHttpClient(int port);
    bool connected() const { return m_connected; }

    // Sends the request whole, then reads one reply.
    Answer exchange(std::string_view request, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends head, then filler again and again up to total bytes, reading all the while; stops
    // sending once a whole reply is in or the server closes.
    Answer flood(std::string_view head, std::string_view filler, std::size_t total,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends bytes and nothing more.
    void send(std::string_view bytes);
    // Reads until the server closes or the timeout passes: true when it closed.
    bool closedWithin(std::chrono::milliseconds timeout);
    // The first reply read since the last exchange or flood, and every byte read since.
    Answer received() const;
    const std::string& bytes() const { return m_received; }

private:
    void readSome();
    void writeNext();
    void run(std::chrono::milliseconds timeout);

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::socket m_socket{m_io};
    bool m_connected = false;
    std::array<char, 64 * 1024> m_chunk{};
    std::string m_received;
    bool m_closed = false;
    // flood's state
    std::string m_head;
    std::string m_filler;
    std::size_t m_total = 0;
    std::size_t m_sent = 0;
    bool m_stopWriting = false;
    bool m_done = false;
    bool m_stopOnReply = false;
};
