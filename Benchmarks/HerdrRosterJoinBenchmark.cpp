// herdr's roster of 200 panes joined to 1,000 cards, as every roster event, sweep and tab fetch does several
// times: rows naming hook cards, census cards sharing a session with a hook card, panes only a card's
// captured environment names, rows of dead sessions a live card rescues, and daemon-hosted Codex cards that
// look for a proven seat. The yardstick is the least a join can cost: every row compared with every card
// once. The ratio is printed as "vsPairs".
#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace vidav::benchmarks {
namespace {

void BM_HerdrRosterJoin(benchmark::State& run) {
    const int cards = static_cast<int>(run.range(0));
    const int rows = static_cast<int>(run.range(1));
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    AppState state(VidavClock::system(), queue, settings);
    const TimePoint start = TimePoint{} + std::chrono::hours(490'000);
    std::vector<HerdrWitnessAgent> roster;
    state.updateSessions([&](SessionMap& sessions) {
        for (int index = 0; index < cards; ++index) {
            const std::string key = "card-" + std::to_string(index);
            SessionSnapshot card(std::nullopt, VidavClock::system());
            card.source = index % 10 == 9 ? "codex" : "claude";
            card.cwd = "/home/u/project-" + std::to_string(index % 23);
            // Pids no process has: the liveness test stays out of the way of the join.
            card.cliPid = 0;
            if (card.source == "codex")
                card.codexDaemonHosted = index % 20 == 19;
            if (index < rows) {
                HerdrWitnessAgent row;
                row.paneID = "%" + std::to_string(index);
                row.workspaceID = "w" + std::to_string(index % 7);
                row.tabID = "t" + std::to_string(index / 2);
                row.agent = card.source;
                row.cwd = card.cwd;
                switch (index % 4) {
                case 0: // the row names the hook card's session
                    row.sessionID = key;
                    break;
                case 1: // only the card's captured pane ties it to the row
                    card.capturedEnvironment["HERDR_PANE_ID"] = row.paneID;
                    break;
                case 2: // the row names a session whose card has gone: the capturing card rescues it
                    row.sessionID = "gone-" + std::to_string(index);
                    card.capturedEnvironment["HERDR_PANE_ID"] = row.paneID;
                    break;
                default: // a census card of the same process carries the session too
                    row.sessionID = key;
                    card.cliPid = 30'000 + index;
                    card.cliStartTime = start;
                    SessionSnapshot census = card;
                    census.claudeAgentListIdentity = ClaudeAgentList::Identity{
                        "/home/u/.claude", key, std::nullopt, 30'000 + index, start};
                    sessions.insert_or_assign("claude-list:" + key, std::move(census));
                    break;
                }
                roster.push_back(std::move(row));
            }
            sessions.insert_or_assign(key, std::move(card));
        }
    });
    state.herdr().applyWitnessEvent(HerdrWitnessSubscriber::Roster{roster});
    queue.runPending();
    if (state.herdr().rosterRowsBySession().size() < static_cast<std::size_t>(rows) / 2)
        run.SkipWithError("the rows did not join");

    const auto pairsStart = std::chrono::steady_clock::now();
    constexpr int pairRounds = 20;
    for (int round = 0; round < pairRounds; ++round) {
        std::size_t matches = 0;
        for (const auto& row : roster)
            for (const auto& [key, card] : state.cards())
                matches += row.sessionID == key || card.cwd == row.cwd;
        benchmark::DoNotOptimize(matches);
    }
    const double pairNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - pairsStart).count() /
        pairRounds;

    std::int64_t rounds = 0;
    const auto joinStart = std::chrono::steady_clock::now();
    for (auto _ : run) {
        benchmark::DoNotOptimize(state.herdr().rosterRowsBySession());
        ++rounds;
    }
    const double joinNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - joinStart).count() /
        static_cast<double>(std::max<std::int64_t>(rounds, 1));
    run.counters["vsPairs"] = pairNanos > 0 ? joinNanos / pairNanos : 0;
}
BENCHMARK(BM_HerdrRosterJoin)->Args({1000, 200})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vidav::benchmarks
