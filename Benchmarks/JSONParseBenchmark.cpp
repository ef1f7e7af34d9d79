// Parsing one real hook payload: the first thing the hook server does with every event.
#include "ZovirOrez/Support/JSONValue.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace {

std::string fixture(const char* name) {
    std::ifstream in(std::string(VIDAV_SHARED_FIXTURES_DIR) + "/claude-code/bash-turn/" + name);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void BM_ParseHookPayload(benchmark::State& state) {
    const std::string payload = fixture("03-PreToolUse.json");
    for (auto _ : state) {
        auto parsed = vidav::parseJSON(payload);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_ParseHookPayload);

} // namespace
