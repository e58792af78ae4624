// Slow clients against the reference backend: N connections that each send one byte of a request
// header every 2 s (and connect again whenever the server drops them), while a prober asks
// /api/health every 100 ms on a new connection. Prints the probe's answer times and what the
// flood met; after the flood, how long until /api/health answers again.
//   bench_slow_clients PORT CONNECTIONS SECONDS
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

int g_port = 0;

int connectTo(bool blocking) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (!blocking)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(g_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Probe {
    double ms = 0;
    int status = 0; // 0: no answer within 2 s
};

// GET /api/health on a new connection: the time to the whole reply.
Probe probe() {
    Probe result;
    const auto start = Clock::now();
    const int fd = connectTo(true);
    if (fd < 0)
        return result;
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    const char request[] = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(request) - 1)) {
        std::string reply;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
            const auto headEnd = reply.find("\r\n\r\n");
            const auto length = reply.find("Content-Length: ");
            if (headEnd != std::string::npos && length != std::string::npos &&
                reply.size() >= headEnd + 4 + std::strtoul(reply.c_str() + length + 16, nullptr, 10))
                break;
        }
        if (reply.compare(0, 9, "HTTP/1.1 ") == 0)
            result.status = std::atoi(reply.c_str() + 9);
    }
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    close(fd);
    return result;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT CONNECTIONS SECONDS\n", argv[0]);
        return 2;
    }
    g_port = std::atoi(argv[1]);
    const int connections = std::atoi(argv[2]);
    const auto duration = std::chrono::seconds(std::atoi(argv[3]));
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    std::atomic<bool> flooding{true};
    std::atomic<long> dropped{0}, refused{0}, failedConnects{0};
    std::thread flood([&] {
        const std::string header =
            "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(4096, 's');
        struct Slow {
            int fd = -1;
            std::size_t sent = 0;
            Clock::time_point next;
        };
        std::vector<Slow> slow(static_cast<std::size_t>(connections));
        const auto begin = Clock::now();
        for (std::size_t i = 0; i < slow.size(); ++i)
            slow[i].next = begin + std::chrono::milliseconds(2000 * i / slow.size()); // spread over 2 s
        std::vector<pollfd> fds;
        while (flooding) {
            const auto now = Clock::now();
            for (auto& s : slow) {
                if (s.fd < 0 && now >= s.next) {
                    s.fd = connectTo(false);
                    s.sent = 0;
                    if (s.fd < 0)
                        ++failedConnects;
                }
                if (s.fd >= 0 && now >= s.next) {
                    if (send(s.fd, header.data() + s.sent % header.size(), 1, MSG_NOSIGNAL) == 1)
                        ++s.sent;
                    s.next = now + 2s;
                }
            }
            fds.clear();
            for (const auto& s : slow)
                if (s.fd >= 0)
                    fds.push_back({s.fd, POLLIN, 0});
            poll(fds.data(), fds.size(), 50);
            for (const auto& p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[512];
                const ssize_t n = recv(p.fd, buffer, sizeof(buffer), 0);
                if (n > 0 && std::strncmp(buffer, "HTTP/1.1 503", 12) == 0)
                    ++refused;
                else if (n <= 0)
                    ++dropped;
                else
                    continue;
                for (auto& s : slow)
                    if (s.fd == p.fd) {
                        close(s.fd);
                        s.fd = -1;
                    }
            }
        }
        for (auto& s : slow)
            if (s.fd >= 0)
                close(s.fd);
    });

    std::vector<double> answered, refusedMs;
    long probes = 0, unanswered = 0, busy = 0;
    std::this_thread::sleep_for(2500ms); // every slow connection has started
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        const auto next = Clock::now() + 100ms;
        const auto result = probe();
        ++probes;
        if (result.status == 200)
            answered.push_back(result.ms);
        else if (result.status == 503) {
            ++busy;
            refusedMs.push_back(result.ms);
        } else
            ++unanswered;
        std::this_thread::sleep_until(next);
    }
    flooding = false;
    flood.join();
    const auto floodEnd = Clock::now();
    double recovery = -1;
    while (Clock::now() - floodEnd < 5s) {
        if (probe().status == 200) {
            recovery = std::chrono::duration<double, std::milli>(Clock::now() - floodEnd).count();
            break;
        }
        std::this_thread::sleep_for(10ms);
    }

    std::printf(
        "%d slow connections, %lld s: %ld probes, %zu answered 200, %ld answered 503, %ld unanswered\n",
        connections, static_cast<long long>(duration.count()), probes, answered.size(), busy, unanswered);
    std::printf("  probe answer time: p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", percentile(answered, 0.5),
                percentile(answered, 0.99),
                answered.empty() ? 0.0 : *std::max_element(answered.begin(), answered.end()));
    if (!refusedMs.empty())
        std::printf("  probe's 503 answer time: p50 %.2f ms  max %.2f ms\n", percentile(refusedMs, 0.5),
                    *std::max_element(refusedMs.begin(), refusedMs.end()));
    std::printf("  slow connections dropped by the server %ld, refused with 503 %ld, could not connect %ld\n",
                dropped.load(), refused.load(), failedConnects.load());
    std::printf("  after the flood: /api/health answered 200 after %.1f ms\n", recovery);
    return 0;
}
