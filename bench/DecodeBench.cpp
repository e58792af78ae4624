// An accounts reply of 10,000 accounts (about 2 MB) read into records, next to the same bytes
// parsed by nlohmann alone; and two hostile shapes: one object of 200,000 members, and 2,000
// objects of 1,000 members, read by the client's reader and by nlohmann's json (a sorted map, no
// member order) for comparison. Run: build/bench/bench_decode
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

QByteArray wideObject() {
    QByteArray text = "{";
    for (int i = 0; i < 200000; ++i) {
        text += (i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    return text + "}";
}

QByteArray manyObjects() {
    QByteArray text = "[";
    for (int o = 0; o < 2000; ++o) {
        text += o ? ",{" : "{";
        for (int i = 0; i < 1000; ++i) {
            text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(o);
        }
        text += "}";
    }
    return text + "]";
}

const QByteArray& hostile(int shape) {
    static const QByteArray wide = wideObject();
    static const QByteArray many = manyObjects();
    return shape == 0 ? wide : many;
}

void clientReader(benchmark::State& state) {
    const QByteArray& bytes = hostile(int(state.range(0)));
    for (auto _ : state) {
        Json parsed = ReplyDecoder::parseJson(bytes);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetLabel(state.range(0) == 0 ? "1 object x 200,000 members" : "2,000 objects x 1,000 members");
}

void sortedMapReader(benchmark::State& state) {
    const QByteArray& bytes = hostile(int(state.range(0)));
    for (auto _ : state) {
        nlohmann::json parsed = nlohmann::json::parse(bytes.cbegin(), bytes.cend());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetLabel(state.range(0) == 0 ? "1 object x 200,000 members" : "2,000 objects x 1,000 members");
}

} // namespace

BENCHMARK(clientReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sortedMapReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeIntoRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmannAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
