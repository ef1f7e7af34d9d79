// One accepted Claude agent list of 200 rows joined with 1,000 other cards (mixed agents, hook cards with and
// without census identities), in the steady state where every row updates the census-only card it made on an
// earlier read. The yardstick is the least the join can cost: every row compared with every card's source
// once. The ratio is printed as "vsPairs".
#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace vidav::benchmarks {
namespace {

void BM_ClaudeCensusIntegration(benchmark::State& run) {
    const int cards = static_cast<int>(run.range(0));
    const int rows = static_cast<int>(run.range(1));
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    AppState state(VidavClock::system(), queue, settings);
    // No process of the list runs: the kernel readers would measure /proc, not the join.
    state.claudeCensus().setReaders([](const ClaudeAgentList::Identity&) { return std::nullopt; },
                                    [](const ClaudeAgentList::Identity&) { return std::nullopt; },
                                    [](std::int32_t) { return std::nullopt; });
    const std::string profile = "/home/u/.claude";
    const TimePoint start = TimePoint{} + std::chrono::hours(490'000);
    state.updateSessions([&](SessionMap& sessions) {
        for (int index = 0; index < cards; ++index) {
            SessionSnapshot card(std::nullopt, VidavClock::system());
            card.source = index % 5 == 0 ? "codex" : "claude";
            card.claudeStore = index % 3 == 0 ? "/home/u/.claude-work" : profile;
            card.providerSessionId = "hooked-" + std::to_string(index);
            if (index % 4 == 0)
                card.claudeAgentListIdentity = ClaudeAgentList::Identity{
                    profile, "hooked-" + std::to_string(index), std::nullopt, 20'000 + index, start};
            sessions.insert_or_assign("hooked-" + std::to_string(index), std::move(card));
        }
    });
    ClaudeAgentList::Snapshot snapshot;
    for (int index = 0; index < rows; ++index) {
        ClaudeAgentList::Record record;
        record.sessionID = "listed-" + std::to_string(index);
        record.pid = 10'000 + index;
        record.startedAt = start + std::chrono::seconds(index);
        record.cwd = "/home/u/project-" + std::to_string(index % 17);
        record.name = "task " + std::to_string(index);
        record.activity =
            index % 3 == 0 ? ClaudeAgentList::Activity::waiting : ClaudeAgentList::Activity::working;
        snapshot.records.push_back(std::move(record));
    }
    TimePoint now = start + std::chrono::hours(1);
    state.claudeCensus().integrate(snapshot, profile, now); // the census-only cards are made once
    queue.runPending();
    if (state.cards().size() != static_cast<std::size_t>(cards + rows))
        run.SkipWithError("the census-only cards were not made");

    const auto pairsStart = std::chrono::steady_clock::now();
    constexpr int pairRounds = 20;
    for (int round = 0; round < pairRounds; ++round) {
        std::size_t claude = 0;
        for (const auto& record : snapshot.records)
            for (const auto& [key, card] : state.cards())
                claude += card.source == "claude" && key.size() > record.sessionID->size();
        benchmark::DoNotOptimize(claude);
    }
    const double pairNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - pairsStart).count() /
        pairRounds;

    std::int64_t rounds = 0;
    const auto joinStart = std::chrono::steady_clock::now();
    for (auto _ : run) {
        now += std::chrono::seconds(30);
        state.claudeCensus().integrate(snapshot, profile, now);
        queue.runPending();
        ++rounds;
    }
    const double joinNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - joinStart).count() /
        static_cast<double>(std::max<std::int64_t>(rounds, 1));
    run.counters["vsPairs"] = pairNanos > 0 ? joinNanos / pairNanos : 0;
}
BENCHMARK(BM_ClaudeCensusIntegration)->Args({1000, 200})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vidav::benchmarks
