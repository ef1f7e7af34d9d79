// The scan behind a restored Codex card's proof of life, among 2,000 processes. The table is a stand-in of
// 2,000 entries, each answered from a real process's /proc entry: eight are real child processes holding a
// Codex thread's writer lock each, the rest cycle over the machine's own processes. The scan reads every
// executable once and only the Codex processes further; the yardstick is the least any scan pays, one
// executable read of each of 2,000 processes.
#include "Vidav/AppState/AppState.h"
#include "Vidav/Codex/CodexRestoreProofChannel.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vidav::benchmarks {
namespace {

constexpr int kProcesses = 2000;
constexpr int kCodexProcesses = 8;

std::string threadId(int index) {
    std::string number = std::to_string(index);
    return "019b2f1e-0000-7000-8000-" + std::string(12 - number.size(), '0') + number;
}

/// Eight paused children, each holding one writer lock under a temporary folder; ended with the run.
struct CodexChildren {
    std::filesystem::path folder;
    std::vector<pid_t> pids;

    CodexChildren() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vidav-bench-locks-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        const auto locks = folder / "sessions" / "thread-writer-locks";
        std::filesystem::create_directories(locks);
        for (int index = 0; index < kCodexProcesses; ++index) {
            // Opened before the fork: the child holds it from its first instruction.
            const std::string lock = (locks / (threadId(index) + ".lock")).string();
            const int descriptor = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            ::close(descriptor);
            pids.push_back(child);
        }
    }
    ~CodexChildren() {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

/// 2,000 entries: the Codex children, by their own pids (the scan reads their open files from /proc),
/// spread among stand-in pids each answered from the /proc entry of one of the machine's processes.
struct StandInTable {
    std::vector<std::int32_t> entries;
    std::map<std::int32_t, std::int32_t> standsFor;
    std::map<std::int32_t, int> codexIndex;

    explicit StandInTable(const CodexChildren& children) {
        const std::vector<std::int32_t> real = ProcessTableReader::system().allPids();
        constexpr int codexEvery = kProcesses / kCodexProcesses;
        for (int entry = 0; entry < kProcesses; ++entry) {
            std::int32_t pid = 1'000'000 + entry;
            if (entry % codexEvery == 0) {
                pid = children.pids[static_cast<std::size_t>(entry / codexEvery)];
                standsFor[pid] = pid;
                codexIndex[pid] = entry / codexEvery;
            } else {
                standsFor[pid] = real[static_cast<std::size_t>(entry) % real.size()];
            }
            entries.push_back(pid);
        }
    }

    ProcessTableReader reader() const {
        ProcessTableReader table;
        table.allPids = [this] { return entries; };
        table.executablePath = [this](std::int32_t pid) -> std::optional<std::string> {
            const auto path = ProcessInfo::executablePath(standsFor.at(pid));
            if (codexIndex.contains(pid))
                return "/opt/codex/bin/codex";
            return path;
        };
        table.arguments = [this](std::int32_t pid) -> std::optional<std::vector<std::string>> {
            const auto arguments = ProcessInfo::arguments(standsFor.at(pid));
            if (const auto codex = codexIndex.find(pid); codex != codexIndex.end())
                return std::vector<std::string>{"codex", "resume", threadId(codex->second)};
            return arguments;
        };
        return table;
    }
};

void BM_CodexLiveEvidenceAmongTwoThousandProcesses(benchmark::State& run) {
    const CodexChildren children;
    const StandInTable table(children);

    const double yardstick = [&] {
        const ProcessTableReader reader = table.reader();
        constexpr int rounds = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < rounds; ++round)
            for (const std::int32_t pid : reader.allPids())
                benchmark::DoNotOptimize(reader.executablePath(pid));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    }();

    const ProcessTable::BoundReader bound(table.reader());
    std::size_t held = 0;
    double seconds = 0;
    for (auto _ : run) {
        const auto start = std::chrono::steady_clock::now();
        const CodexLiveThreadEvidence evidence = CodexRestoreProofChannel::scanProcesses();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        held = evidence.ownHeld.size();
        benchmark::DoNotOptimize(evidence);
    }
    if (held != kCodexProcesses)
        run.SkipWithError("the scan missed a held lock");
    run.counters["held"] = static_cast<double>(held);
    run.counters["times one path read each"] = seconds / static_cast<double>(run.iterations()) / yardstick;
}
BENCHMARK(BM_CodexLiveEvidenceAmongTwoThousandProcesses)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vidav::benchmarks
