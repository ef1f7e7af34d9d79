// The bridge's whole process on a payload whose tool input is one very wide object (10 MiB, 200,000 keys),
// beside the same shape at 1 KB: the time must grow with the size, not with the square of the key count.
#include "BenchmarkPaths.h"
#include "BridgeProcess.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vidav::benchmarks;

/// A Claude Code "PreToolUse" payload whose "tool_input" holds `keyCount` keys and fills about `bytes`.
std::string payloadWithWideToolInput(std::size_t keyCount, std::size_t bytes) {
    std::string payload =
        R"({"session_id":"wide","hook_event_name":"PreToolUse","tool_name":"Write","tool_input":{)";
    for (std::size_t i = 0; i < keyCount; ++i) {
        if (i > 0)
            payload += ',';
        payload += "\"file" + std::to_string(i) + "\":\"" + std::string(bytes / keyCount - 12, 'x') + "\"";
    }
    return payload + "}}";
}

void runBridgeOn(benchmark::State& state, const std::string& payload) {
    AnsweringServer server;
    const EnvironmentWithSocket environment(server.path());
    for (auto _ : state)
        runOnce(vidav::benchmarks::paths::bridge, {"--source", "claude"}, payload, environment.block());
    // A bridge that dropped the payload would look fast.
    if (server.requestCount() != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("the bridge did not deliver every payload");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}

void BM_BridgeOneKilobytePayload(benchmark::State& state) {
    runBridgeOn(state, payloadWithWideToolInput(16, 1024));
}
BENCHMARK(BM_BridgeOneKilobytePayload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BridgeTenMebibytesOfTwoHundredThousandKeys(benchmark::State& state) {
    runBridgeOn(state, payloadWithWideToolInput(200'000, 10 * 1024 * 1024));
}
BENCHMARK(BM_BridgeTenMebibytesOfTwoHundredThousandKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
