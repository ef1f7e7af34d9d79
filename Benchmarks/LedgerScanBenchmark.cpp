// The background-task ledger reads every shell tool result for the agent's words about a task moved to the
// background. Long build or test logs pass through here on every call.
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/JSONValue.h"

#include "BenchmarkFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace vidav;

/// The real Bash result with its output replaced by `lines` lines of `line`, then `tail`.
HookEvent bashResultWithOutput(const std::string& line, int lines, const std::string& tail) {
    JSONValue payload = *parseJSON(benchmarks::claudeBashTurnPayload("04-PostToolUse.json"));
    std::string output;
    output.reserve(static_cast<std::size_t>(lines) * (line.size() + 1) + tail.size());
    for (int index = 0; index < lines; ++index) {
        output += line;
        output += '\n';
    }
    output += tail;
    payload["tool_response"]["stdout"] = output;
    return *HookEvent::fromJSON(std::move(payload));
}

void scanBashResult(benchmark::State& state, const HookEvent& event) {
    const TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};
    const StatusEngine engine(VidavClock{[now] { return now; }}, StatusConstants::standard);
    const StatusInput input = StatusInput::hook(event);
    SessionSnapshot session(std::nullopt, VidavClock{[now] { return now; }});
    for (auto _ : state) {
        auto effects = engine.apply(input, session);
        benchmark::DoNotOptimize(effects);
    }
    const auto& stdoutText = event.rawJSON["tool_response"]["stdout"].get_ref<const std::string&>();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stdoutText.size()));
}

/// A long compiler log whose last line announces the task.
void BM_LedgerScanLongBashOutput(benchmark::State& state) {
    const HookEvent event =
        bashResultWithOutput("[ 42%] Building CXX object Render/CMakeFiles/Render.dir/RasterPass.cpp.o",
                             20'000, "Command running in background with ID: bash_7");
    scanBashResult(state, event);
}
BENCHMARK(BM_LedgerScanLongBashOutput);

/// Output full of near misses: every line starts the wording and breaks it off late.
void BM_LedgerScanNearMisses(benchmark::State& state) {
    const HookEvent event =
        bashResultWithOutput("Running in background with IX: moved to the background (ID: open", 20'000, "");
    scanBashResult(state, event);
}
BENCHMARK(BM_LedgerScanNearMisses);

} // namespace
