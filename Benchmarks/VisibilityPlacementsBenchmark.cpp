// Every card's placement over 1,000 cards, and the census written from it. Each runs once per debounced save,
// so a placement derivation is measured against the hidden set it starts from (derived on every redraw), and
// the census write against the sessions file's own save of the same cards.
#include "BenchmarkFixtures.h"
#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace vidav::benchmarks {
namespace {

const TimePoint kPlacementsNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 19};

/// 1,000 cards in 40 folders, some archived, headless or waiting, a few with subagents.
void addPlacedCards(AppState& state) {
    state.updateSessions([](SessionMap& cards) {
        for (int i = 0; i < 1000; ++i) {
            SessionSnapshot card(kPlacementsNow, VidavClock{[] { return kPlacementsNow; }});
            card.status = i % 50 == 3 ? AgentActivity::needsInput : AgentActivity::idle;
            card.cwd = "/work/team/proj" + std::to_string(i % 40);
            card.archived = i % 10 == 1;
            if (i % 7 == 2)
                card.entrypoint = "sdk-cli";
            if (i % 13 == 0)
                card.subagents.emplace("agent-" + std::to_string(i),
                                       SubagentState("agent-" + std::to_string(i), "task",
                                                     VidavClock{[] { return kPlacementsNow; }}));
            card.cliPid = 10'000 + i;
            cards.insert_or_assign("session-" + std::to_string(i), std::move(card));
        }
    });
}

struct CensusFolder {
    std::filesystem::path path;
    CensusFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vidav-bench-census-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        SessionPersistence::setDefaultDirectoryOverride(path);
    }
    ~CensusFolder() {
        SessionPersistence::setDefaultDirectoryOverride(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void BM_VisibilityPlacementsOfAThousandCards(benchmark::State& run) {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    settings.setValue("hiddenSessionCwdPatterns", "node_modules,/work/team/proj39");
    AppState state(VidavClock{[] { return kPlacementsNow; }}, queue, settings);
    addPlacedCards(state);
    queue.runPending();

    const double yardstick = secondsPerRound(50, [&] { benchmark::DoNotOptimize(state.hiddenSessionIds()); });
    std::size_t hidden = 0;
    double seconds = 0;
    for (auto _ : run) {
        const auto start = std::chrono::steady_clock::now();
        const auto placements = state.visibilityPlacements();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hidden = static_cast<std::size_t>(std::ranges::count_if(placements, [](const auto& entry) {
            return entry.second.kind == VisibilityPlacement::Kind::hidden;
        }));
        benchmark::DoNotOptimize(placements);
    }
    run.counters["hidden"] = static_cast<double>(hidden);
    run.counters["times the hidden set"] = seconds / static_cast<double>(run.iterations()) / yardstick;
}
BENCHMARK(BM_VisibilityPlacementsOfAThousandCards)->Unit(benchmark::kMillisecond);

void BM_VisibilityCensusOfAThousandCards(benchmark::State& run) {
    const CensusFolder folder;
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    AppState state(VidavClock{[] { return kPlacementsNow; }}, queue, settings);
    addPlacedCards(state);
    queue.runPending();

    const double yardstick = secondsPerRound(20, [&] { state.saveSessionsNow(); });
    double seconds = 0;
    for (auto _ : run) {
        const auto start = std::chrono::steady_clock::now();
        state.writeVisibilityCensus();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    run.counters["bytes"] = static_cast<double>(std::filesystem::file_size(folder.path / "visibility.json"));
    run.counters["times the sessions save"] = seconds / static_cast<double>(run.iterations()) / yardstick;
}
BENCHMARK(BM_VisibilityCensusOfAThousandCards)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vidav::benchmarks
