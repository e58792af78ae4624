// A loopback HTTP sink for upload benchmarks: reads each request, throws its body away, answers
// [] as JSON and closes. Prints its port. Usage: upload_sink [port]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// One send may take only part of the data, so this loops until all of it is gone. MSG_NOSIGNAL
// turns a write to a closed connection into a false result instead of a SIGPIPE that would end the
// process.
bool sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

// The value of a header in the head, or "" when absent.
std::string header(const std::string& head, const char* name) {
    size_t pos = 0;
    // The search starts at the first line break, which skips the request line.
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        // Case is ignored, and the colon must follow at once, so a longer header name with the
        // same beginning does not match.
        if (strncasecmp(head.c_str() + pos, name, strlen(name)) == 0 && head[pos + strlen(name)] == ':') {
            const size_t start = head.find_first_not_of(' ', pos + strlen(name) + 1);
            return head.substr(start, head.find("\r\n", start) - start);
        }
    }
    return {};
}

void serve(int fd, std::vector<char>& buffer) {
    std::string head;
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            return;
        }
        head.append(buffer.data(), size_t(n));
        headEnd = head.find("\r\n\r\n");
    }
    // The last recv may have brought the start of the body along. With 200 bytes read, headEnd at
    // 150 and a content length of 1000, 46 body bytes are already here and 954 remain.
    long long remaining =
        std::atoll(header(head, "content-length").c_str()) - (long long)(head.size() - headEnd - 4);
    // A client that sent this header may hold its body back until the interim answer arrives, so
    // it must go out before the loop below.
    if (strcasecmp(header(head, "expect").c_str(), "100-continue") == 0 &&
        !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) {
        return;
    }
    while (remaining > 0) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            return;
        }
        remaining -= n;
    }
    sendAll(fd, "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: 2\r\nconnection: "
                "close\r\n\r\n[]");
}

} // namespace

int main(int argc, char** argv) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(argc > 1 ? uint16_t(std::atoi(argv[1])) : 0);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::perror("upload_sink");
        return 1;
    }
    // With port 0 the system picks a free port, and only getsockname tells which.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("%d\n", ntohs(address.sin_port));
    // Stdout into a pipe is buffered and the loop below never ends, so without the flush a waiting
    // script would not see the port.
    std::fflush(stdout);
    // One buffer of 1 MiB serves all connections, which are handled one after another.
    std::vector<char> buffer(1 << 20);
    while (true) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        serve(fd, buffer);
        ::shutdown(fd, SHUT_WR);
        // Reading until the client closes matters: closing a socket with unread data can reset the
        // connection and lose the answer.
        while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
        }
        ::close(fd);
    }
}
