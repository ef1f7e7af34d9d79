// The bridge runs inside every agent's tool call: the whole process for a plain event, against a server that
// answers "{}" at once, beside a trivial C program started the same way.
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "BridgeProcess.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vidav::benchmarks;

void runProcessBenchmark(benchmark::State& state, const std::string& program,
                         const std::vector<std::string>& arguments) {
    AnsweringServer server;
    const EnvironmentWithSocket environment(server.path());
    const std::string payload = vidav::benchmarks::claudeBashTurnPayload("04-PostToolUse.json");
    for (auto _ : state)
        runOnce(program, arguments, payload, environment.block());
}

void BM_BridgePlainEvent(benchmark::State& state) {
    runProcessBenchmark(state, vidav::benchmarks::paths::bridge, {"--source", "claude"});
}
BENCHMARK(BM_BridgePlainEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrivialCProgram(benchmark::State& state) {
    runProcessBenchmark(state, vidav::benchmarks::paths::trivialProgram, {});
}
BENCHMARK(BM_TrivialCProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
