// Parsing one real hook payload: the first thing the hook server does with every event.
#include "ZovirOrez/Support/JSONValue.h"

#include "BenchmarkFixtures.h"

#include <benchmark/benchmark.h>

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

} // namespace
