// What a Codex permission request waits for before it is held or left to Codex's reviewer: the backwards
// search of a 64 MiB transcript for its latest turn context, with and without one near the end, against a
// yardstick that only reads the same bytes; and a config.toml verdict served from the cache.
#include "Vidav/CodexTrust/CodexPermissionRules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace Rules = vidav::CodexPermissionRules;

constexpr std::uint64_t kTranscriptBytes = 64ull * 1024 * 1024;

// A transcript of `bytes` of ordinary lines, with a turn context line `markerFromEnd` bytes before the end
// when that is not zero.
std::string writeTranscript(const std::string& folder, std::uint64_t markerFromEnd) {
    const std::string path = folder + (markerFromEnd ? "/late.jsonl" : "/none.jsonl");
    std::ofstream out(path, std::ios::binary);
    const std::string line =
        R"({"type":"response_item","payload":{"type":"message","text":")" + std::string(400, 'x') + "\"}}\n";
    const std::string marker =
        R"({"type":"turn_context","payload":{"cwd":"/w","approvals_reviewer":"auto_review"}})"
        "\n";
    std::uint64_t written = 0;
    bool placed = markerFromEnd == 0;
    while (written < kTranscriptBytes) {
        if (!placed && written >= kTranscriptBytes - markerFromEnd) {
            out << marker;
            written += marker.size();
            placed = true;
        }
        out << line;
        written += line.size();
    }
    return path;
}

struct TranscriptFolder {
    TranscriptFolder() {
        char name[] = "/tmp/vidav-bench-review.XXXXXX";
        path = ::mkdtemp(name);
        none = writeTranscript(path, 0);
        late = writeTranscript(path, 3 * 1024 * 1024);
    }
    ~TranscriptFolder() { std::filesystem::remove_all(path); }
    std::string path;
    std::string none;
    std::string late;
};

TranscriptFolder& transcripts() {
    static TranscriptFolder folder;
    return folder;
}

void searchTranscript(benchmark::State& state, const std::string& path) {
    std::size_t mostHeld = 0;
    for (auto _ : state) {
        auto reviewer = Rules::latestTurnReviewer(
            path, Rules::kTranscriptCapBytes, Rules::kTranscriptChunkBytes, Rules::kTranscriptLineCapBytes,
            [&](std::size_t held) { mostHeld = std::max(mostHeld, held); });
        benchmark::DoNotOptimize(reviewer);
    }
    state.counters["mostHeldBytes"] = static_cast<double>(mostHeld);
}

void BM_LatestTurnReviewer64MiBWithoutMarker(benchmark::State& state) {
    searchTranscript(state, transcripts().none);
}
BENCHMARK(BM_LatestTurnReviewer64MiBWithoutMarker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LatestTurnReviewer64MiBWithLateMarker(benchmark::State& state) {
    searchTranscript(state, transcripts().late);
}
BENCHMARK(BM_LatestTurnReviewer64MiBWithLateMarker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: read the same 64 MiB backwards in the same chunks and count its line feeds.
void BM_Read64MiBBackwardsYardstick(benchmark::State& state) {
    const std::string& path = transcripts().none;
    std::string chunk(Rules::kTranscriptChunkBytes, '\0');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        std::size_t lines = 0;
        for (off_t at = end; at > 0;) {
            const off_t start = std::max<off_t>(0, at - static_cast<off_t>(chunk.size()));
            const ssize_t got = ::pread(fd, chunk.data(), static_cast<std::size_t>(at - start), start);
            if (got <= 0)
                break;
            lines += static_cast<std::size_t>(std::count(chunk.data(), chunk.data() + got, '\n'));
            at = start;
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_Read64MiBBackwardsYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoReviewEnabledCacheHit(benchmark::State& state) {
    const std::string config = transcripts().path + "/config.toml";
    std::ofstream(config) << "model = \"gpt-5\"\napprovals_reviewer = \"auto_review\"\n";
    if (!Rules::autoReviewEnabled(config))
        std::abort();
    for (auto _ : state) {
        const bool enabled = Rules::autoReviewEnabled(config);
        benchmark::DoNotOptimize(enabled);
    }
}
BENCHMARK(BM_AutoReviewEnabledCacheHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
