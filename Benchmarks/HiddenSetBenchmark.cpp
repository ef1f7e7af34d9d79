// The two costs behind which cards are drawn. The hidden set is derived many times per change (list, pill,
// compact bar, summary), so one derivation over 1,000 cards with every rule on is measured against copying
// their ids into a set, the least any derivation does. A returning card's tail search is measured on a
// 50 MB transcript whose end tells nothing, so every window up to 4 MiB is read and searched, against
// reading the last 4 MiB alone; the memoised stamp that follows costs a file-status call.
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/Visibility/ReturningChannel.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Transcripts/TranscriptInteraction.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace vidav::benchmarks {
namespace {

using namespace std::chrono_literals;

const TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};

/// 1,000 cards in 20 folders: some archived, parked, headless, returning or waiting.
void addCards(AppState& state) {
    state.updateSessions([](SessionMap& cards) {
        for (int i = 0; i < 1000; ++i) {
            SessionSnapshot card(kNow, VidavClock{[] { return kNow; }});
            card.status = i % 50 == 3 ? AgentActivity::needsInput : AgentActivity::idle;
            card.cwd = "/work/team/proj" + std::to_string(i % 20);
            card.archived = i % 10 == 1;
            card.parked = i % 40 == 5;
            if (i % 7 == 2)
                card.entrypoint = "sdk-cli";
            if (i % 9 == 4) {
                card.reappearedAt = kNow;
                card.lastRealInteractionAt = kNow - std::chrono::days(10);
            }
            cards.insert_or_assign("session-" + std::to_string(i), std::move(card));
        }
    });
}

void BM_HiddenSessionIdsOverAThousandCards(benchmark::State& run) {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    settings.setValue("hiddenSessionCwdPatterns", "node_modules, /tmp/scratch ,vendor,/work/team/proj19");
    AppState state(VidavClock{[] { return kNow; }}, queue, settings);
    addCards(state);
    queue.runPending();

    // The yardstick: every id copied into a set.
    const double yardstick = secondsPerRound(200, [&] {
        std::set<std::string> ids;
        for (const auto& [id, card] : state.cards())
            ids.insert(ids.end(), id);
        benchmark::DoNotOptimize(ids);
    });

    std::size_t hidden = 0;
    double seconds = 0;
    for (auto _ : run) {
        const auto start = std::chrono::steady_clock::now();
        const auto set = state.hiddenSessionIds();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hidden = set.size();
        benchmark::DoNotOptimize(set);
    }
    const double perRun = seconds / static_cast<double>(run.iterations());
    run.counters["hidden"] = static_cast<double>(hidden);
    run.counters["times the id copy"] = perRun / yardstick;
}
BENCHMARK(BM_HiddenSessionIdsOverAThousandCards)->Unit(benchmark::kMicrosecond);

/// A 50 MB transcript in a fresh temporary folder: the real prompt first, then Claude's own timeless
/// bookkeeping records, so no window up to 4 MiB finds an answer. Removed when the run ends.
struct FiftyMegabyteTranscript {
    std::filesystem::path folder;
    std::filesystem::path file;

    FiftyMegabyteTranscript() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vidav-bench-tail-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        file = folder / "transcript.jsonl";
        std::istringstream in(claudeBashTurnTranscript());
        std::string prompt, padding;
        for (std::string line; std::getline(in, line);) {
            if (prompt.empty() && line.find("\"type\":\"user\"") != std::string::npos)
                prompt = line + "\n";
            if (line.starts_with("{\"type\":\"last-prompt\""))
                padding = line + "\n";
        }
        std::string block;
        while (block.size() < (1u << 20))
            block += padding;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << prompt;
        for (std::size_t written = prompt.size(); written < 50'000'000; written += block.size())
            out << block;
    }
    ~FiftyMegabyteTranscript() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const FiftyMegabyteTranscript& fiftyMegabytes() {
    static const FiftyMegabyteTranscript transcript;
    return transcript;
}

void BM_TailSearchOfAFiftyMegabyteTranscript(benchmark::State& run) {
    const auto& transcript = fiftyMegabytes();
    const std::string path = transcript.file.string();
    const std::optional<TimePoint> horizon = kNow - 168h;
    (void)TranscriptInteraction::newestRealInteractionInFile(path.c_str(), horizon); // warms the page cache

    const double yardstick = secondsPerRound(20, [&] {
        benchmark::DoNotOptimize(
            TranscriptTailFile::readTail(path.c_str(), TranscriptInteraction::maxTailWindowBytes));
    });

    std::size_t windows = 0;
    double seconds = 0;
    for (auto _ : run) {
        windows = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto answer = TranscriptInteraction::newestRealInteractionInFile(
            path.c_str(), horizon, [&](std::string_view) { ++windows; });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(answer);
    }
    const double perRun = seconds / static_cast<double>(run.iterations());
    run.counters["windows"] = static_cast<double>(windows);
    run.counters["times a 4 MiB read"] = perRun / yardstick;
}
BENCHMARK(BM_TailSearchOfAFiftyMegabyteTranscript)->Unit(benchmark::kMillisecond);

/// The same card stamped again over the unchanged transcript: the memo answers after a file-status call.
void BM_MemoisedStampOfAFiftyMegabyteTranscript(benchmark::State& run) {
    const std::string path = fiftyMegabytes().file.string();
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    AppState state(VidavClock{[] { return kNow; }}, queue, settings);
    state.updateSessions([&](SessionMap& cards) {
        SessionSnapshot card(kNow, VidavClock{[] { return kNow; }});
        card.transcriptPath = path;
        cards.insert_or_assign("returning", std::move(card));
    });
    state.returning().stamp("returning", std::nullopt);
    for (auto _ : run) {
        state.returning().stamp("returning", std::nullopt);
        benchmark::DoNotOptimize(state.cards().at("returning").reappearedAt);
    }
    queue.runPending();
}
BENCHMARK(BM_MemoisedStampOfAFiftyMegabyteTranscript)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
