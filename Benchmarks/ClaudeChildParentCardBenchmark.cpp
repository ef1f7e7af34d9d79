// The parent-card rule over 1,000 cards, as a child's hook event or a fold pass asks it once per child: mixed
// agents, census-only cards, folders and processes, with exactly one card standing for the asked parent. The
// yardstick is one pass over the cards (`cardScanNanos`); the ratio is printed as "vsScan".
#include "CardScanYardstick.h"
#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace vidav::benchmarks {
namespace {

void BM_ClaudeChildParentCard(benchmark::State& run) {
    const int count = static_cast<int>(run.range(0));
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    AppState state(VidavClock::system(), queue, settings);
    const TimePoint start = TimePoint{} + std::chrono::hours(490'000);
    state.updateSessions([&](SessionMap& sessions) {
        for (int index = 0; index < count; ++index) {
            SessionSnapshot card(std::nullopt, VidavClock::system());
            card.source = index % 5 == 0 ? "codex" : "claude";
            card.cliPid = 10'000 + index;
            card.cliStartTime = start + std::chrono::seconds(index);
            card.claudeStore = index % 3 == 0 ? "~/.claude-work" : "";
            if (index % 7 == 0) {
                card.claudeAgentListOnly = true;
                card.claudeAgentListIdentity =
                    ClaudeAgentList::Identity{"/home/u/.claude", "census-" + std::to_string(index),
                                              std::nullopt, std::nullopt, std::nullopt};
            }
            sessions.insert_or_assign("session-" + std::to_string(index), std::move(card));
        }
    });
    const int asked = count / 2 + 1; // a Claude card that is not census-only
    const std::string sessionID = "session-" + std::to_string(asked);
    const ClaudeChildLink::ProcessGeneration process{10'000 + asked, start + std::chrono::seconds(asked)};

    const double scanNanos = cardScanNanos(state.cards(), 200);

    std::int64_t rounds = 0;
    const auto ruleStart = std::chrono::steady_clock::now();
    for (auto _ : run) {
        auto parent = state.claudeChildren().parentCard(sessionID, process, std::nullopt, std::nullopt);
        if (parent != sessionID)
            run.SkipWithError("the parent card was not found");
        benchmark::DoNotOptimize(parent);
        ++rounds;
    }
    const double ruleNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - ruleStart).count() /
        static_cast<double>(std::max<std::int64_t>(rounds, 1));
    run.counters["vsScan"] = scanNanos > 0 ? ruleNanos / scanNanos : 0;
}
BENCHMARK(BM_ClaudeChildParentCard)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
