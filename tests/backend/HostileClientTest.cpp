// Requests made to hurt: each is refused after the server has read no more than its limits, and
// afterwards /api/health still answers at once. The server's peak memory over all of them stays
// close to where it started.
#include "BackendFixture.h"
#include "RawHttpClient.h"

#include <QFile>

#include <chrono>
#include <memory>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <psapi.h>
#include <windows.h>
#endif

using backend::Json;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers slow every allocation and check; the answer still comes in well under the
// client's 450 ms. AddressSanitizer also keeps freed blocks in quarantine, so the bodies taken up
// to their limit (21 MiB of chunked upload) stay resident once more.
constexpr auto healthBound = 300ms;
constexpr long peakGrowthKiB = 128 * 1024;
#else
constexpr auto healthBound = 100ms;
constexpr long peakGrowthKiB = 64 * 1024;
#endif

constexpr std::size_t MiB = 1024 * 1024;

// The peak resident memory of a process in KiB, -1 where it cannot be read.
long peakMemoryKiB(qint64 pid) {
#ifdef _WIN32
    long result = -1;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid))) {
        PROCESS_MEMORY_COUNTERS counters{};
        if (K32GetProcessMemoryInfo(process, &counters, sizeof(counters)))
            result = static_cast<long>(counters.PeakWorkingSetSize / 1024);
        CloseHandle(process);
    }
    return result;
#else
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
#endif
}

std::string chunk(std::size_t size) {
    std::ostringstream out;
    out << std::hex << size << "\r\n" << std::string(size, 'c') << "\r\n";
    return out.str();
}

} // namespace

class HostileClients : public BackendFixture {
protected:
    // /api/health on a new connection, timed.
    void expectHealthAtOnce() {
        const auto start = std::chrono::steady_clock::now();
        RawHttpClient client(server().port());
        const auto answer = client.exchange("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 5s);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, R"({"status":"ok"})");
        EXPECT_LE(took, healthBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                     << " ms";
    }
};

TEST_F(HostileClients, EachIsRefusedWithinItsLimitsAndHealthAnswersAtOnce) {
    expectHealthAtOnce();
    const long startKiB = peakMemoryKiB(server().processId());

    struct Case {
        const char* name;
        std::string head;
        std::string filler; // after the head, again and again up to total
        std::size_t total;
        int status;
        std::string error; // empty: any text
    };
    const std::string form = "POST /api/chat/messages HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: multipart/form-data; boundary=b\r\n";
    const std::string tooLargeJson = "the request body is larger than 64 KiB";
    const Case cases[] = {
        {"a huge request line", "GET /api/", std::string(64 * 1024, 'a'), 200 * MiB, 414,
         "the request address is too long"},
        {"many header lines", "GET /api/health HTTP/1.1\r\n", "X-Filler: " + std::string(1000, 'f') + "\r\n",
         200 * MiB, 431, ""},
        {"one huge header", "GET /api/health HTTP/1.1\r\nX-Huge: ", std::string(64 * 1024, 'h'), 200 * MiB,
         431, ""},
        {"a chunked body over the limit to a JSON route",
         "POST /api/client/login HTTP/1.1\r\nContent-Type: application/json\r\nTransfer-Encoding: "
         "chunked\r\n\r\n",
         chunk(64 * 1024), 300 * MiB, 413, tooLargeJson},
        {"a chunked body over the upload limit", form + "Transfer-Encoding: chunked\r\n\r\n", chunk(MiB),
         300 * MiB, 413, ""},
        {"a chunked body to an unknown path",
         "POST /api/nothing HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", chunk(64 * 1024), 300 * MiB, 404,
         "not found"},
        {"a gzip body", form + "Content-Encoding: gzip\r\nContent-Length: 1090000\r\n\r\n\x1f\x8b\x08",
         std::string(64 * 1024, '\0'), 1090000, 415, ""},
        {"a declared length over the JSON limit",
         "POST /api/client/register HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
         "10737418240\r\n\r\n",
         "", 0, 413, tooLargeJson},
        {"a declared length over the upload limit", form + "Content-Length: 1073741824\r\n\r\n", "", 0, 413,
         ""},
        {"a body on a GET", "GET /api/health HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n",
         std::string(64 * 1024, 'g'), 100 * MiB, 413, ""},
    };
    for (const auto& [name, head, filler, total, status, error] : cases) {
        SCOPED_TRACE(name);
        RawHttpClient client(server().port());
        ASSERT_TRUE(client.connected());
        const auto answer = client.flood(head, filler, total);
        EXPECT_EQ(answer.status, status) << answer.head;
        const auto json = Json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(json.is_object() && json.contains("error")) << answer.body;
        if (!error.empty()) {
            EXPECT_EQ(json["error"], error);
        }
        expectHealthAtOnce();
    }

    // Connections that hold on: they cost the server a socket until their deadline, nothing else.
    std::vector<std::unique_ptr<RawHttpClient>> held;
    held.push_back(std::make_unique<RawHttpClient>(server().port()));
    held.back()->send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Ha");
    {
        SCOPED_TRACE("a connection that stops halfway through its headers");
        expectHealthAtOnce();
    }
    held.push_back(std::make_unique<RawHttpClient>(server().port()));
    {
        SCOPED_TRACE("a connection that never sends anything");
        expectHealthAtOnce();
    }

    const long peakKiB = peakMemoryKiB(server().processId());
    if (startKiB < 0 || peakKiB < 0) {
        GTEST_SKIP() << "the backend's peak memory cannot be read here";
    }
    EXPECT_LE(peakKiB - startKiB, peakGrowthKiB) << "from " << startKiB << " KiB to " << peakKiB << " KiB";
}
