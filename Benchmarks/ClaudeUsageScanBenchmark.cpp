// The transcript token scan: a first scan of a gigabyte of real Claude Code transcripts beside `wc -l` over
// the same files, an incremental scan after 1 KiB was appended to each of 50 transcripts beside reading those
// 50 KiB plainly, and the attribution of 2,000 limits readings.
#include "BenchmarkFixtures.h"
#include "ClaudeTranscriptCopies.h"
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/AccountUsage/UsageAttribution.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace scanner = vidav::ClaudeUsageScanner;

/// A transcript's mix: an assistant line with usage among user lines and tool results of ordinary size.
std::string transcriptBlock(vidav::TimePoint at, int index) {
    const std::string stamp = vidav::formatISO8601(at);
    std::string block = R"({"type":"user","timestamp":")" + stamp +
                        R"(","message":{"role":"user","content":")" + std::string(600, 'u') + "\"}}\n";
    block += R"({"type":"assistant","timestamp":")" + stamp + R"(","message":{"id":"msg_)" +
             std::to_string(index) + R"(","role":"assistant","content":[{"type":"text","text":")" +
             std::string(900, 'a') +
             R"("}],"usage":{"input_tokens":12,"output_tokens":345,"cache_creation_input_tokens":678,)"
             R"("cache_read_input_tokens":9012}}})"
             "\n";
    return block;
}

/// Transcripts in 10 projects, each file written by `write` (given the file's number), removed with the tree.
struct TranscriptTree {
    std::string home;
    std::vector<fs::path> files;
    std::uint64_t bytes = 0;

    TranscriptTree(const std::string& name, int fileCount,
                   const std::function<std::uint64_t(std::ofstream&, int)>& write) {
        home = (fs::temp_directory_path() / name).string();
        fs::remove_all(home);
        for (int file = 0; file < fileCount; ++file) {
            const fs::path folder = fs::path(home) / "projects" / ("project-" + std::to_string(file % 10));
            fs::create_directories(folder);
            const fs::path path = folder / ("session-" + std::to_string(file) + ".jsonl");
            std::ofstream out(path, std::ios::binary);
            bytes += write(out, file);
            files.push_back(path);
        }
    }
    ~TranscriptTree() {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    TranscriptTree(const TranscriptTree&) = delete;
    TranscriptTree& operator=(const TranscriptTree&) = delete;
};

/// Files of the synthetic mix, each of about `bytesPerFile`.
TranscriptTree syntheticTree(const std::string& name, int fileCount, std::uint64_t bytesPerFile) {
    const vidav::TimePoint now = std::chrono::system_clock::now();
    return TranscriptTree(name, fileCount, [&](std::ofstream& out, int) {
        std::uint64_t written = 0;
        for (int index = 0; written < bytesPerFile; ++index) {
            const std::string block = transcriptBlock(now - std::chrono::seconds{index % 30000}, index);
            out << block;
            written += block.size();
        }
        return written;
    });
}

/// The yardstick: the bytes read in the scan's chunks and nothing done with them.
std::uint64_t readPlainly(const fs::path& path, std::uint64_t from) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::array<char, scanner::chunkBytes> chunk{};
    std::uint64_t total = 0;
    for (ssize_t got; (got = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(from + total))) > 0;)
        total += static_cast<std::uint64_t>(got);
    ::close(fd);
    return total;
}

/// A gigabyte of transcripts as a heavy user's folder holds them: 100 sessions of about 10 MB in 10 projects,
/// each session the real transcript again and again with fresh ids, the turns spread over the last four
/// hours so that every reply counts in the windows.
TranscriptTree realTranscriptTree(const std::string& name, int fileCount, std::uint64_t bytesPerFile) {
    vidav::benchmarks::ClaudeTranscriptCopies copies(vidav::benchmarks::claudeBashTurnTranscript());
    const std::uint64_t perFile = (bytesPerFile + copies.size() - 1) / copies.size();
    const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(4h) / (perFile * fileCount);
    const auto first = std::chrono::system_clock::now() - 4h;
    return TranscriptTree(name, fileCount, [&](std::ofstream& out, int file) {
        std::uint64_t written = 0;
        for (std::uint64_t copy = 0; copy < perFile; ++copy) {
            const std::uint64_t number = static_cast<std::uint64_t>(file) * perFile + copy;
            const std::string_view text = copies.copy(number, first + step * number);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            written += text.size();
        }
        return written;
    });
}

/// The first scan of the tree, as the panel makes at start, beside `wc -l` over the same files, each round
/// timing the two in turn with the files in the page cache (warm for both), compared by their medians.
void BM_TokenScanColdOfAGigabyteTree(benchmark::State& state) {
    const TranscriptTree tree = realTranscriptTree("vidav-bench-token-scan", 100, 10'000'000);
    std::vector<std::string> arguments{"-l"};
    for (const fs::path& path : tree.files)
        arguments.push_back(path.string());
    const vidav::ChildCommand wc{"/usr/bin/wc", arguments, vidav::environmentWith({})};
    (void)vidav::runCaptured(wc, 120); // warms the page cache
    std::vector<double> scans, plain;
    std::int64_t replies = 0;
    for (auto _ : state) {
        plain.push_back(vidav::benchmarks::secondsPerRound(1, [&] { (void)vidav::runCaptured(wc, 120); }));
        scans.push_back(vidav::benchmarks::secondsPerRound(1, [&] {
            const auto snapshot = scanner::scan(tree.home, std::chrono::system_clock::now());
            replies = snapshot.last5h.messageCount;
            benchmark::DoNotOptimize(snapshot);
        }));
    }
    const double scan = vidav::benchmarks::medianOf(scans), read = vidav::benchmarks::medianOf(plain);
    state.counters["MB/s"] = static_cast<double>(tree.bytes) / scan / 1e6;
    state.counters["wc-l MB/s"] = static_cast<double>(tree.bytes) / read / 1e6;
    state.counters["share of wc-l"] = read / scan;
    state.counters["replies counted"] = static_cast<double>(replies);
}
BENCHMARK(BM_TokenScanColdOfAGigabyteTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TokenScanAfterOneKiBOnFiftyFiles(benchmark::State& state) {
    const TranscriptTree tree = syntheticTree("vidav-bench-token-append", 50, 2'000'000);
    scanner::FileCache cache;
    scanner::scan(tree.home, std::chrono::system_clock::now(), cache);
    std::vector<double> scans, plain;
    int round = 0;
    for (auto _ : state) {
        std::vector<std::uint64_t> before;
        for (const fs::path& path : tree.files) {
            before.push_back(fs::file_size(path));
            std::string appended;
            while (appended.size() < 1024)
                appended += transcriptBlock(std::chrono::system_clock::now(), 1'000'000 + round++);
            appended.resize(1024);
            // Keep whole lines: the last one is ended so that the next round starts a line.
            appended.back() = '\n';
            std::ofstream(path, std::ios::binary | std::ios::app) << appended;
        }
        plain.push_back(vidav::benchmarks::secondsPerRound(1, [&] {
            for (std::size_t i = 0; i < tree.files.size(); ++i)
                benchmark::DoNotOptimize(readPlainly(tree.files[i], before[i]));
        }));
        scans.push_back(vidav::benchmarks::secondsPerRound(1, [&] {
            auto snapshot = scanner::scan(tree.home, std::chrono::system_clock::now(), cache);
            benchmark::DoNotOptimize(snapshot);
        }));
    }
    const double scan = vidav::benchmarks::medianOf(scans), read = vidav::benchmarks::medianOf(plain);
    state.counters["scan us"] = scan * 1e6;
    state.counters["plain read of 50 KiB us"] = read * 1e6;
    state.counters["times plain read"] = scan / read;
}
BENCHMARK(BM_TokenScanAfterOneKiBOnFiftyFiles)->Unit(benchmark::kMicrosecond)->Iterations(30)->UseRealTime();

void BM_AttributeTwoThousandReadings(benchmark::State& state) {
    const vidav::TimePoint now = std::chrono::system_clock::now();
    std::vector<vidav::AccountUsageReader::UsageReading> readings;
    std::map<std::string, std::string> storeKey, first, latest;
    std::map<std::string, vidav::TimePoint> activity;
    for (int index = 0; index < 2000; ++index) {
        vidav::AccountUsageReader::UsageReading reading;
        reading.dir = "/home/u/.claude-" + std::to_string(index % 20);
        reading.windows.fiveHour =
            vidav::RateWindow{index % 100, now + std::chrono::minutes{60 + index % 7}, 300};
        if (index % 3 != 0)
            reading.windows.sevenDay =
                vidav::RateWindow{index % 90, now + std::chrono::hours{24 + index % 11}, 10080};
        reading.fetchedAt = now - std::chrono::seconds{index};
        reading.source = index % 5 == 0 ? vidav::LimitsSource::herdr : vidav::LimitsSource::quillmereBridge;
        const std::string session = "session-" + std::to_string(index % 400);
        reading.sessionId = session;
        readings.push_back(reading);
        first[session] = "account-" + std::to_string(index % 13);
        latest[session] = "account-" + std::to_string(index % 17);
        activity[session] = now - std::chrono::seconds{index % 900};
        storeKey[reading.dir] = "account-" + std::to_string(index % 20);
    }
    for (auto _ : state) {
        auto result = vidav::AccountUsageReader::attribute(readings, storeKey, first, latest, activity, now);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AttributeTwoThousandReadings)->Unit(benchmark::kMicrosecond);

} // namespace
