// Deriving a Virare session's state from 1 MiB of its audit log, as every sweep does on the main thread for
// each live session. The yardstick is one plain scan of the same bytes for their line ends; the ratio is
// printed as "vsLineScan". Most lines are large assistant and user records that the byte filter must keep
// away from the JSON parser.
#include "ZovirOrez/Claudechat/VirareAuditState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace vidav::benchmarks {
namespace {

/// 1 MiB of turns as the chat app writes them: an init, assistant and user records carrying tool input and
/// output, status and command records, a permission request and its answer, and the turn's result.
std::string auditTail() {
    const std::string text(1400, 't');
    const std::string turn =
        R"({"type":"system","subtype":"init","model":"claude-opus-4","cwd":"/sessions/x","tools":["Bash","Read"]})"
        "\n"
        R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":")" +
        text +
        R"("}]},"session_id":"0a1b2c3d"})"
        "\n" +
        R"({"type":"system","subtype":"status","status":"running"})"
        "\n" +
        R"({"type":"command_lifecycle","phase":"start","command":"ls"})"
        "\n" +
        R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","content":")" + text +
        R"("}]}})"
        "\n" +
        R"({"type":"system","subtype":"permission_request","tool_name":"AskUserQuestion","tool_input":)"
        R"({"questions":[{"header":"Pick a plan","question":"Which one?"}]}})"
        "\n" +
        R"({"type":"system","subtype":"permission_response","decision":"allow"})"
        "\n" +
        R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","input":{"command":")" +
        text +
        R"("}}]}})"
        "\n" +
        R"({"type":"result","subtype":"success","stop_reason":"end_turn","is_error":false,"usage":{"in":1}})"
        "\n";
    std::string tail;
    while (tail.size() + turn.size() <= VirareAuditState::tailWindowBytes)
        tail += turn;
    return tail;
}

void BM_VirareAuditDeriveFromTail(benchmark::State& run) {
    const std::string tail = auditTail();

    constexpr int scanRounds = 50;
    const auto scanStart = std::chrono::steady_clock::now();
    for (int round = 0; round < scanRounds; ++round) {
        std::size_t lines = 0;
        for (const char *at = tail.data(), *end = at + tail.size();
             (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))); ++at)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    const double scanNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - scanStart).count() /
        scanRounds;

    std::int64_t rounds = 0;
    const auto deriveStart = std::chrono::steady_clock::now();
    for (auto _ : run) {
        const auto derived = VirareAuditState::derive(std::string_view(tail));
        if (!derived || derived->model != "claude-opus-4")
            run.SkipWithError("the tail told no state");
        benchmark::DoNotOptimize(derived);
        ++rounds;
    }
    const double deriveNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - deriveStart).count() /
        static_cast<double>(std::max<std::int64_t>(rounds, 1));
    run.counters["vsLineScan"] = scanNanos > 0 ? deriveNanos / scanNanos : 0;
    run.SetBytesProcessed(rounds * static_cast<std::int64_t>(tail.size()));
}
BENCHMARK(BM_VirareAuditDeriveFromTail)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
