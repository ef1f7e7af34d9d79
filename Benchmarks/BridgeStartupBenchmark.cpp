// The bridge runs inside every agent's tool call: the whole process for a plain event, against a server that
// answers "{}" at once, beside a trivial C program started the same way; and, round by round, a plain event
// and a one-megabyte Write beside `/bin/true` given the same bytes on its standard input.
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "BridgeProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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

/// Claude Code's "PreToolUse" of a Write whose content makes the payload `bytes` long: the shape of the
/// shared fixture, a file of lines as text.
std::string writePayload(std::size_t bytes) {
    const std::string head =
        R"({"session_id":"4433de9e-3fd4-4ce7-a3e6-034553ca1efe","transcript_path":"/home/dev/.claude/projects/)"
        R"(-home-dev-project/4433de9e-3fd4-4ce7-a3e6-034553ca1efe.jsonl","cwd":"/home/dev/project",)"
        R"("permission_mode":"default","hook_event_name":"PreToolUse","tool_name":"Write","tool_input":{)"
        R"("file_path":"/home/dev/project/notes.md","content":")";
    const std::string tail = R"("},"tool_use_id":"toolu_60198fb6f6af4922a532"})";
    std::string content;
    for (int line = 0; content.size() + head.size() + tail.size() < bytes; ++line)
        content += "Line " + std::to_string(line) + R"( of the notes, with a \"quote\" and a tab\t.\n)";
    content.resize(bytes - head.size() - tail.size());
    while (content.back() == '\\') // never cut an escape in two
        content.back() = 'x';
    return head + content + tail;
}

/// One round starts `/bin/true` and then the bridge, each with `payload` on its standard input, so that both
/// see the same machine; the figures are the medians of the rounds and their ratio.
void runBesideTrue(benchmark::State& state, const std::string& payload) {
    // `/bin/true` never reads its input: the write of the payload then fails, which must not end us.
    std::signal(SIGPIPE, SIG_IGN);
    AnsweringServer server;
    const EnvironmentWithSocket environment(server.path());
    std::vector<double> trueRuns, bridgeRuns;
    const auto timed = [&](const std::string& program, const std::vector<std::string>& arguments) {
        const auto start = std::chrono::steady_clock::now();
        runOnce(program, arguments, payload, environment.block());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        trueRuns.push_back(timed("/bin/true", {}));
        bridgeRuns.push_back(timed(vidav::benchmarks::paths::bridge, {"--source", "claude"}));
    }
    // A bridge that dropped the payload would look fast.
    if (server.requestCount() != bridgeRuns.size())
        state.SkipWithError("the bridge did not deliver every payload");
    const double bridge = medianOf(bridgeRuns), yardstick = medianOf(trueRuns);
    state.counters["bridge ms"] = bridge;
    state.counters["true ms"] = yardstick;
    state.counters["x true"] = bridge / yardstick;
    state.counters["payload bytes"] = static_cast<double>(payload.size());
}

void BM_BridgePlainEventBesideTrue(benchmark::State& state) {
    runBesideTrue(state, vidav::benchmarks::claudeBashTurnPayload("04-PostToolUse.json"));
}
BENCHMARK(BM_BridgePlainEventBesideTrue)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_BridgeMegabyteWriteBesideTrue(benchmark::State& state) {
    runBesideTrue(state, writePayload(1'000'026));
}
BENCHMARK(BM_BridgeMegabyteWriteBesideTrue)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
