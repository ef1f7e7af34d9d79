// The main thread's time for one save of the sessions file over 2,000 cards of which 20 changed: with the
// application's save queue (encoded here, written and flushed there) beside the same save written and
// flushed in place, its yardstick from the same run. A flush's cost (milliseconds on a busy disk) belongs to
// the second figure only; were the write to come back onto the main thread, the ratio would go to 1.
#include "BenchmarkFixtures.h"
#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/SaveQueue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vidav::benchmarks {
namespace {

const TimePoint kSaveNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 28};
constexpr int saveCards = 2000;
constexpr int saveChangedCards = 20;
constexpr int saveRounds = 40;

void saveFillCards(AppState& state, int round) {
    state.updateSessions([round](SessionMap& cards) {
        for (int i = 0; i < (round < 0 ? saveCards : saveChangedCards); ++i) {
            const int index = round < 0 ? i : (round * saveChangedCards + i) % saveCards;
            SessionSnapshot card(kSaveNow, VidavClock{[] { return kSaveNow; }});
            card.cwd = "/work/team/proj" + std::to_string(index % 20);
            card.source = "claude";
            card.lastUserPrompt = "round " + std::to_string(round) + " of card " + std::to_string(index);
            cards.insert_or_assign("save-card-" + std::to_string(index), std::move(card));
        }
    });
}

/// The main thread's seconds per save, the queue's writes waited for after the clock stops.
double saveMainThreadSeconds(SaveQueue* saves) {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    AppState state(VidavClock{[] { return kSaveNow; }}, queue, settings);
    state.setSaveQueue(saves);
    saveFillCards(state, -1);
    queue.runPending();
    state.saveSessionsNow();
    if (saves)
        saves->waitUntilIdle();
    double total = 0;
    for (int round = 0; round < saveRounds; ++round) {
        saveFillCards(state, round);
        const auto started = std::chrono::steady_clock::now();
        state.saveSessionsNow();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The next round starts with the disk as quiet as the yardstick's.
        if (saves)
            saves->waitUntilIdle();
    }
    return total / saveRounds;
}

void BM_SessionSaveMainThreadTime(benchmark::State& run) {
    char folder[] = "/tmp/vidav-save.XXXXXX";
    const std::filesystem::path directory = ::mkdtemp(folder);
    SessionPersistence::setDefaultDirectoryOverride(directory);
    double queued = 0;
    double inPlace = 0;
    for (auto _ : run) {
        SaveQueue saves("saves");
        queued = saveMainThreadSeconds(&saves);
        inPlace = saveMainThreadSeconds(nullptr);
    }
    SessionPersistence::setDefaultDirectoryOverride(std::nullopt);
    std::filesystem::remove_all(directory);
    run.counters["queued_ms"] = queued * 1e3;
    run.counters["in_place_ms"] = inPlace * 1e3;
    run.counters["ratio"] = inPlace > 0 ? queued / inPlace : 0;
    std::printf("sessions file save, %d cards (%d changed): main thread %.3f ms with the save queue beside "
                "%.3f ms written and flushed in place (%.3fx)\n",
                saveCards, saveChangedCards, queued * 1e3, inPlace * 1e3,
                inPlace > 0 ? queued / inPlace : 0.0);
}

BENCHMARK(BM_SessionSaveMainThreadTime)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vidav::benchmarks
