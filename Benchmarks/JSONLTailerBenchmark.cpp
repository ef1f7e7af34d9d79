// The live tailer's read path over 1 GB transcripts: 16 KiB reads, each folded into the batch's record as it
// comes, against `wc -l` over the same file, the two timed in turn in each round with the file in the page
// cache (warm for both) and compared by their medians. Three files: real Claude Code records, copied turn
// after turn with fresh ids and times; the mix of a long session with large tool outputs; and lines a torn
// write leaves (the text of a long record with no line end, then the next record on the same line). Each file
// is written into a folder of its own under the temporary folder and removed when its benchmark ends.
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "ClaudeTranscriptCopies.h"
#include "Tests/Common/TranscriptMix.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vidav;

constexpr std::size_t transcriptBytes = std::size_t{1} << 30;

/// A file written for one benchmark into a fresh folder under the temporary folder, removed with it.
class TemporaryTranscript {
public:
    TemporaryTranscript(const char* name, const std::function<void(std::ofstream&)>& write) {
        std::string folder = (std::filesystem::temp_directory_path() / "vidav-tailer-bench.XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder_ = folder;
        path_ = folder_ / name;
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        write(out);
        if (!out.flush()) {
            std::fprintf(stderr, "could not write %s\n", path_.c_str());
            std::abort();
        }
        out.close();
        // Written back before anything is timed, so that the kernel's flushing does not run beside the
        // rounds.
        if (const int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC); descriptor >= 0) {
            ::fsync(descriptor);
            ::close(descriptor);
        }
    }
    ~TemporaryTranscript() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TemporaryTranscript(const TemporaryTranscript&) = delete;
    TemporaryTranscript& operator=(const TemporaryTranscript&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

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

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Each round times `wc -l` and the fold over the same file, one after the other, so that both see the same
/// machine; the figures are the medians.
void foldBesideWc(benchmark::State& state, const std::filesystem::path& path) {
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    const ChildCommand wc{"/usr/bin/wc", {"-l", path.string()}, environmentWith({})};
    (void)runCaptured(wc, 120); // warms the page cache
    std::vector<double> wcRuns, foldRuns;
    std::size_t lines = 0;
    for (auto _ : state) {
        wcRuns.push_back(secondsOf([&] {
            const CapturedRun run = runCaptured(wc, 120);
            lines = std::strtoull(run.standardOutput.c_str(), nullptr, 10);
        }));
        foldRuns.push_back(secondsOf([&] {
            auto scan = foldFile(path);
            benchmark::DoNotOptimize(scan);
        }));
    }
    const double fold = benchmarks::medianOf(foldRuns), wcSeconds = benchmarks::medianOf(wcRuns);
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
    state.counters["MB/s"] = size / fold / 1e6;
    state.counters["wc-l MB/s"] = size / wcSeconds / 1e6;
    state.counters["share of wc-l"] = wcSeconds / fold;
    state.counters["lines"] = static_cast<double>(lines);
}

/// Lines past the type probe, and those of them the byte check still passes over.
void countTypedLines(benchmark::State& state, const std::filesystem::path& path) {
    std::size_t lines = 0, parsed = 0, checked = 0;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        ++lines;
        const auto kind = JSONLTailer::quickTypeProbe(line);
        if (kind == JSONLTailer::QuickTypeKind::noMarker)
            continue;
        ++parsed;
        if ((kind == JSONLTailer::QuickTypeKind::user || kind == JSONLTailer::QuickTypeKind::attachment) &&
            JSONLTailer::cannotAct(line))
            ++checked;
    }
    state.counters["typed share"] = static_cast<double>(parsed) / static_cast<double>(lines);
    state.counters["parsed share"] = static_cast<double>(parsed - checked) / static_cast<double>(lines);
}

void BM_TailerFoldOfAGigabyteTranscript(benchmark::State& state) {
    benchmarks::ClaudeTranscriptCopies copies(benchmarks::claudeBashTurnTranscript());
    const TemporaryTranscript transcript("transcript-1g.jsonl", [&](std::ofstream& out) {
        const std::uint64_t count = (transcriptBytes + copies.size() - 1) / copies.size();
        // A turn a minute, the last one ending now.
        const auto first = std::chrono::system_clock::now() - std::chrono::minutes{count};
        for (std::uint64_t number = 0; number < count; ++number) {
            const std::string_view text = copies.copy(number, first + std::chrono::minutes{number});
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
    });
    countTypedLines(state, transcript.path());
    foldBesideWc(state, transcript.path());
}
BENCHMARK(BM_TailerFoldOfAGigabyteTranscript)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TailerFoldOfAGigabyteMix(benchmark::State& state) {
    const std::string claude = benchmarks::claudeBashTurnTranscript();
    const std::string codex = benchmarks::fixtureText(std::filesystem::path(benchmarks::paths::ownFixtures) /
                                                      "codex/permissions.jsonl");
    const TemporaryTranscript transcript("transcript-1g.jsonl", [&](std::ofstream& out) {
        testing::writeTranscriptMix(claude, codex, transcriptBytes, 71, [&](std::string_view bytes) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        });
    });
    countTypedLines(state, transcript.path());
    foldBesideWc(state, transcript.path());
}
BENCHMARK(BM_TailerFoldOfAGigabyteMix)->Unit(benchmark::kMillisecond)->Iterations(5);

/// Lines as a torn write leaves them: about 240 KB of a record's text (plain characters, brackets and "\n"
/// escapes, no quote and no line end), then a whole queue record on the same line, which the type probe
/// lets through to the parser.
void writeDamagedLines(std::ofstream& out, std::size_t targetBytes) {
    std::mt19937 random(24);
    const std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789 ./:-_=()[]{}<>";
    std::string line;
    for (std::size_t written = 0, round = 0; written < targetBytes; ++round) {
        line.clear();
        const std::size_t length = 200'000 + random() % 80'000;
        while (line.size() < length) {
            if (random() % 60 == 0)
                line += "\\n";
            else
                line += alphabet[random() % alphabet.size()];
        }
        const std::string task = std::to_string(round);
        line +=
            R"({"type":"queue-operation","operation":"enqueue","content":"<task-notification>\n<task-id>t)" +
            task + R"(</task-id>\n<status>completed</status>\n</task-notification>"})" + "\n";
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        written += line.size();
    }
}

void BM_TailerFoldOfAGigabyteOfDamagedLines(benchmark::State& state) {
    const TemporaryTranscript transcript("damaged-1g.jsonl",
                                         [](std::ofstream& out) { writeDamagedLines(out, transcriptBytes); });
    foldBesideWc(state, transcript.path());
}
BENCHMARK(BM_TailerFoldOfAGigabyteOfDamagedLines)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
