// The live tailer's read path over a 1 GB transcript in the mix of a long session: 16 KiB reads, each folded
// into the batch's record as it comes, against `wc -l` over the same file in the same run. The file is
// written once into the build folder and kept there for the next run.
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "Tests/Common/TranscriptMix.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace vidav;

constexpr std::size_t transcriptBytes = std::size_t{1} << 30;

/// The generated transcript, written when it is missing or was cut short.
const std::filesystem::path& mixedTranscript() {
    static const std::filesystem::path path = [] {
        const auto file =
            std::filesystem::path(benchmarks::paths::buildFolder) / "Benchmarks" / "transcript-1g.jsonl";
        std::error_code error;
        if (std::filesystem::file_size(file, error) >= transcriptBytes && !error)
            return file;
        const std::string claude = benchmarks::claudeBashTurnTranscript();
        const std::string codex = benchmarks::fixtureText(
            std::filesystem::path(benchmarks::paths::ownFixtures) / "codex/permissions.jsonl");
        const auto partial = std::filesystem::path(file).concat(".partial");
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            testing::writeTranscriptMix(claude, codex, transcriptBytes, 71, [&](std::string_view bytes) {
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            });
        }
        std::filesystem::rename(partial, file);
        return file;
    }();
    return path;
}

/// Folds the whole file as the tailer reads an append: 16 KiB at a time.
JSONLTailer::ScanResult foldFile(const std::filesystem::path& path) {
    const auto file = TranscriptTailFile::open(path.c_str());
    JSONLTailer::LineFold fold(std::nullopt, {}, {}, false, JSONLTailer::maxLineBytes);
    std::array<char, JSONLTailer::readChunkBytes> buffer{};
    std::uint64_t offset = 0;
    while (file) {
        const auto got = file->readSome(offset, buffer.data(), buffer.size());
        if (!got || *got == 0)
            break;
        offset += *got;
        fold.feed(std::string_view(buffer.data(), *got));
    }
    return std::move(fold).finish();
}

double wcSeconds(const std::filesystem::path& path) {
    const ChildCommand command{"/usr/bin/wc", {"-l", path.string()}, environmentWith({})};
    (void)runCaptured(command, 120); // warms the page cache
    const auto start = std::chrono::steady_clock::now();
    const CapturedRun run = runCaptured(command, 120);
    benchmark::DoNotOptimize(run.standardOutput);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TailerFoldOfAGigabyteTranscript(benchmark::State& state) {
    const auto& path = mixedTranscript();
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    std::size_t lines = 0, parsed = 0, checked = 0;
    {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            ++lines;
            const auto kind = JSONLTailer::quickTypeProbe(line);
            if (kind == JSONLTailer::QuickTypeKind::noMarker)
                continue;
            ++parsed;
            if ((kind == JSONLTailer::QuickTypeKind::user ||
                 kind == JSONLTailer::QuickTypeKind::attachment) &&
                JSONLTailer::cannotAct(line))
                ++checked;
        }
    }
    const double wc = wcSeconds(path);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto scan = foldFile(path);
        benchmark::DoNotOptimize(scan);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
    state.counters["MB/s"] = size / perRun / 1e6;
    state.counters["wc-l MB/s"] = size / wc / 1e6;
    state.counters["share of wc-l"] = wc / perRun;
    state.counters["lines"] = static_cast<double>(lines);
    // Lines past the type probe, and those of them the byte check still passes over.
    state.counters["typed share"] = static_cast<double>(parsed) / static_cast<double>(lines);
    state.counters["parsed share"] = static_cast<double>(parsed - checked) / static_cast<double>(lines);
}
BENCHMARK(BM_TailerFoldOfAGigabyteTranscript)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
