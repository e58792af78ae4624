// An accounts reply of 10,000 accounts (about 2 MB) read into records, next to the same bytes
// parsed by nlohmann alone. Run: build/bench/bench_decode
#include "api/AccountInfo.h"
#include "api/JsonRead.h"
#include "api/ReplyDecoder.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray accountsReply() {
    Json accounts = Json::array();
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(100000 + i).substr(1);
        accounts.push_back(Json{
            {"name", "account-" + n},
            {"email", "user" + n + "@example.com"},
            {"plan", i % 3 ? "Pro" : "Team"},
            {"limitPercent", i % 101},
            {"limitText", std::to_string(i % 101) + "% left"},
            {"active", i == 42},
            {"limitUpdatedText", "2024-05-01 10:00"},
            {"assignedTo", Json::array({"client-" + n, i})},
        });
    }
    return QByteArray::fromStdString(accounts.dump());
}

const QByteArray& body() {
    static const QByteArray bytes = accountsReply();
    return bytes;
}

void decodeIntoRecords(benchmark::State& state) {
    const HttpReply reply{200, QStringLiteral("OK"), {{"content-type", "application/json"}}, body()};
    for (auto _ : state) {
        QList<AccountInfo> accounts = JsonRead::list<AccountInfo>(ReplyDecoder::decode(reply));
        benchmark::DoNotOptimize(accounts);
    }
    state.SetBytesProcessed(state.iterations() * body().size());
    state.counters["accounts"] = 10000;
}

void nlohmannAlone(benchmark::State& state) {
    const QByteArray& bytes = body();
    for (auto _ : state) {
        Json parsed = Json::parse(bytes.cbegin(), bytes.cend());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(decodeIntoRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmannAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
