#pragma once

#include <chrono>
#include <cstddef>

namespace backend {

// What one client may make the server hold: bytes before a request is refused, time before a
// connection is dropped, and connections at once. Bodies are bounded per route (HttpRoutes).
struct HttpLimits {
    // The request line; longer gets 414.
    std::size_t requestLine = 8 * 1024;
    // The header lines after it, counted and in bytes; more gets 431.
    std::size_t headerCount = 100;
    std::size_t headerBytes = 16 * 1024;

    // From the first byte of a request to the end of its header.
    std::chrono::milliseconds headerTimeout{10000};
    // From the end of the header to the end of the body: 20 MiB on loopback takes well under it.
    std::chrono::milliseconds bodyTimeout{60000};
    // Writing one reply: a client that does not read cannot hold its reply in memory for ever.
    std::chrono::milliseconds writeTimeout{30000};
    // A kept-alive connection with no request (also a new one that sends nothing).
    std::chrono::milliseconds idleTimeout{5000};
    // After a refusal, what the client still sends is read and dropped for this long (up to
    // lingerBytes, or the rest of a declared body up to 64 MiB), so that it sees the answer
    // instead of a reset.
    std::chrono::milliseconds lingerTimeout{5000};
    std::size_t lingerBytes = 256 * 1024;

    // Open connections; one more is answered 503 at once. A few beyond that get the 503 too
    // (and a moment to read it); past those, a new connection is closed unread.
    std::size_t maxConnections = 512;
    std::size_t refusingConnections = 64;
    // Request bodies held at once, over all connections, in bytes: each is counted at its declared
    // length (a chunked one at its route's limit) from its header until its connection takes the
    // next request. One that would pass this is answered 503 unread, so that many uploads at once
    // cannot take the machine's memory.
    std::size_t bodyBytesAtOnce = 128 * 1024 * 1024;

    // Threads that do the socket I/O, each connection on one of them at a time.
    std::size_t ioThreads = 2;
    // Threads that run handlers, so that slow work (SQLite, password hashing) never stalls
    // the socket I/O.
    std::size_t workerThreads = 32;
};

} // namespace backend
