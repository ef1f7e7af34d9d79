// One redraw of the panel's decisions with 100 sessions: composition, pill, wings, prompt card and echo.
#include "Vidav/AppState/AppState.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/Panel/CompactWings.h"
#include "Vidav/Panel/HeaderUsageEcho.h"
#include "Vidav/Panel/PanelComposition.h"
#include "Vidav/Panel/ToolNameDisplay.h"
#include "Vidav/PromptBars/PromptCards.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <string>

namespace vidav::benchmarks {
namespace {

HookEvent event(JSONValue payload) {
    return HookEvent::from(payload.dump()).value_or(HookEvent{});
}

void BM_PanelModelReevaluationWith100Sessions(benchmark::State& run) {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    AppState state(VidavClock::system(), queue, settings);
    std::vector<ReplyChannel> held;
    for (int i = 0; i < 100; ++i) {
        const std::string id = "session-" + std::to_string(i);
        state.handleEvent(
            event({{"hook_event_name", "SessionStart"}, {"session_id", id}, {"cwd", "/work/p" + id}}));
        state.handleEvent(
            event({{"hook_event_name", "UserPromptSubmit"}, {"session_id", id}, {"prompt", "go"}}));
        state.handleEvent(event({{"hook_event_name", "PreToolUse"},
                                 {"session_id", id},
                                 {"tool_name", "mcp__server__search_everything_" + std::to_string(i)},
                                 {"tool_use_id", "use-" + id}}));
    }
    state.handlePermissionRequest(
        event({{"hook_event_name", "PermissionRequest"}, {"session_id", "session-7"}, {"tool_name", "Bash"}}),
        "conn:7", ReplyChannel([](std::string) {}));
    state.setSurface(ZidizeSurface::approvalCard("session-7"));
    queue.runPending();
    const L10nPanelStrings strings;
    const std::vector<AccountMeter> meters{
        {"a", std::nullopt, RateWindows{RateWindow{40, TimePoint::max(), 300}, std::nullopt}, TimePoint{}}};
    const PanelViewFacts facts{.hasNotch = false, .notchHeight = 32, .notchW = 180};
    const CreatureCast cast([&]() -> SettingsBackend& { return settings; });

    for (auto _ : run) {
        const TimePoint now = std::chrono::system_clock::now();
        auto composition =
            PanelCompositionRules::compose(state.panel(), state.panel(), state.panel(), settings, facts);
        auto pill = state.collapsedPill(now);
        const auto key = CompactWings::displaySessionKey(state.panel(), state.panel());
        const auto* display = CompactWings::displaySession(state.panel(), state.panel());
        auto identity = CompactWings::creatureIdentity(state.panel(), key, "atRest", cast);
        auto tool = display != nullptr && display->currentTool
                        ? ToolNameDisplay::compact(*display->currentTool, 24)
                        : std::string();
        auto card = PromptCards::approvalCard(state.panel(), state.panel(), state.surface());
        auto echo = HeaderUsageEcho::layout(meters, true, now, strings);
        benchmark::DoNotOptimize(composition);
        benchmark::DoNotOptimize(pill);
        benchmark::DoNotOptimize(identity);
        benchmark::DoNotOptimize(tool);
        benchmark::DoNotOptimize(card);
        benchmark::DoNotOptimize(echo);
    }
}
BENCHMARK(BM_PanelModelReevaluationWith100Sessions)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
