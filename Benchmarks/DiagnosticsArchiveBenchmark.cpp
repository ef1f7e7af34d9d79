// The diagnostics archive's members from a gigabyte log file written over a month, its last two hours a few
// MiB at its end, beside the least any reader of that tail does: one read of the archive's share of the
// file's last bytes. The log is written afresh in the build's temporary folder and removed after.
#include "Vidav/Diagnostics/DiagnosticsArchive.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string isoSeconds(std::chrono::seconds at) {
    const auto seconds = static_cast<std::time_t>(at.count());
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void BM_DiagnosticsArchiveGigabyteLog(benchmark::State& state) {
    const fs::path home = fs::temp_directory_path() / ("vidav-archive-bench-" + std::to_string(::getpid()));
    vidav::DiagnosticsSources sources;
    sources.home = home.string();
    sources.now = vidav::TimePoint{std::chrono::seconds{1'798'516'800}};
    sources.timeStamp = "20261229-051500";
    sources.logFile = home / "vidav.log";
    sources.osReleaseFile = home / "os-release";
    fs::create_directories(home);
    // A mebibyte of lines at a time, each block's lines a little over 40 minutes after the block before, the
    // last block's a minute before the export.
    constexpr int blocks = 1024;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(sources.now.time_since_epoch());
    {
        std::ofstream log(sources.logFile, std::ios::binary);
        for (int block = 0; block < blocks; ++block) {
            const std::string stamp =
                isoSeconds(now - std::chrono::seconds(60 + (blocks - 1 - block) * 2531));
            std::string lines;
            for (int line = 0; lines.size() < (std::size_t{1} << 20); ++line)
                lines += stamp + " info [Scan] transcript " + std::to_string(line) +
                         " read: 412 lines, 3 sessions, nothing new\n";
            log << lines;
        }
    }
    const auto logBytes = fs::file_size(sources.logFile);
    using Clock = std::chrono::steady_clock;
    Clock::duration archiving{};
    Clock::duration reading{};
    std::size_t keptBytes = 0;
    std::string tail(vidav::DiagnosticsArchive::maximumLogBytes, '\0');
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto entries = vidav::DiagnosticsArchive::entries(sources);
        const auto archived = Clock::now();
        const int file = ::open(sources.logFile.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got =
            ::pread(file, tail.data(), tail.size(), static_cast<off_t>(logBytes - tail.size()));
        ::close(file);
        reading += Clock::now() - archived;
        archiving += archived - start;
        keptBytes = 0;
        for (const auto& entry : entries)
            if (entry.name.ends_with("/logs/unified.log"))
                keptBytes = entry.contents.size();
        if (got != static_cast<ssize_t>(tail.size()) || keptBytes < (std::size_t{2} << 20))
            std::abort(); // the last two hours are about three blocks
        state.SetIterationTime(std::chrono::duration<double>(archived - start).count());
    }
    state.counters["logMiB"] = static_cast<double>(logBytes) / (1 << 20);
    state.counters["keptMiB"] = static_cast<double>(keptBytes) / (1 << 20);
    state.counters["archiveMs"] = std::chrono::duration<double, std::milli>(archiving).count() /
                                  static_cast<double>(state.iterations());
    state.counters["timesTailRead"] =
        std::chrono::duration<double>(archiving) / std::chrono::duration<double>(reading);
    fs::remove_all(home);
}
BENCHMARK(BM_DiagnosticsArchiveGigabyteLog)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace
