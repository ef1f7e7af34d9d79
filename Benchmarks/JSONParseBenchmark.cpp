// Parsing one real hook payload: the first thing the hook server does with every event.
#include "ZovirOrez/Support/JSONValue.h"

#include "BenchmarkFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

void BM_ParseHookPayload(benchmark::State& state) {
    const std::string payload = vidav::benchmarks::claudeBashTurnPayload("03-PreToolUse.json");
    for (auto _ : state) {
        auto parsed = vidav::parseJSON(payload);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_ParseHookPayload);

/// A Write's megabyte of text beyond ASCII, once as UTF-8 and once as Python's json module writes it (each
/// character a `\u` escape of its code, surrogate pairs for those beyond U+FFFF), parsed as the parse worker
/// parses a payload; the UTF-8 text is the yardstick, from the same run, beside which the escaped one's
/// cost should follow its twice as many bytes, not its number of escapes.
void BM_ParseMegabyteEscapedBesideUTF8(benchmark::State& state) {
    std::string utf8 = R"({"tool_name":"Write","tool_input":{"content":")";
    std::string escaped = utf8;
    while (utf8.size() < 1'000'000) {
        utf8 += R"(\tint total = 0; // итог по строкам 合計を返す ✓ naïve café 😀\n)";
        escaped +=
            R"(\tint total = 0; // \u0438\u0442\u043e\u0433 \u043f\u043e \u0441\u0442\u0440\u043e\u043a\u0430\u043c )"
            R"(\u5408\u8a08\u3092\u8fd4\u3059 \u2713 na\u00efve caf\u00e9 \ud83d\ude00\n)";
    }
    utf8 += R"("}})";
    escaped += R"("}})";
    const auto timed = [](const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        auto parsed = vidav::parseJSON(text);
        benchmark::DoNotOptimize(parsed);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    double utf8Best = 1e9, escapedBest = 1e9;
    for (auto _ : state) {
        utf8Best = std::min(utf8Best, timed(utf8));
        escapedBest = std::min(escapedBest, timed(escaped));
    }
    state.counters["utf8 ms"] = utf8Best;
    state.counters["escaped ms"] = escapedBest;
    state.counters["x utf8"] = escapedBest / utf8Best;
    state.counters["escaped bytes per utf8 byte"] =
        static_cast<double>(escaped.size()) / static_cast<double>(utf8.size());
}
BENCHMARK(BM_ParseMegabyteEscapedBesideUTF8)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
