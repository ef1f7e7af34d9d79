// The raise's process reads among 2,000 helper processes: one whole snapshot of the process table, and the
// snapshot plus a walk 32 parent steps up from the deepest of a chain, as a herdr raise does. The yardstick
// reads every process's stat file and nothing else, in the same run.
#include "Vidav/Jump/HostResolution.h"

#include <benchmark/benchmark.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int helperProcesses = 2000;
constexpr int chainSteps = 32;

/// A group of sleeping helpers: a leader, a chain of 32 below it, and the rest directly under it. Killed with
/// its group when the benchmarks end.
struct HelperFarm {
    pid_t leader = -1;
    pid_t deepest = -1;
    int started = 0;

    HelperFarm() {
        // Two pipes, so the chain's report and the leader's cannot arrive in each other's place.
        int report[2];
        int done[2];
        if (::pipe(report) != 0 || ::pipe(done) != 0)
            return;
        leader = ::fork();
        if (leader == 0) {
            ::setpgid(0, 0);
            // The chain: each link forks the next and sleeps; the last reports itself.
            for (int depth = 1; depth <= chainSteps; ++depth) {
                const pid_t next = ::fork();
                if (next != 0) {
                    if (depth == 1)
                        break; // the leader goes on to the flat helpers
                    for (;;)
                        ::pause();
                }
                if (depth == chainSteps) {
                    const pid_t self = ::getpid();
                    (void)!::write(report[1], &self, sizeof self);
                    for (;;)
                        ::pause();
                }
            }
            int started = chainSteps + 1;
            for (; started < helperProcesses; ++started) {
                const pid_t helper = ::fork();
                if (helper == 0)
                    for (;;)
                        ::pause();
                if (helper < 0)
                    break;
            }
            // Every helper runs before the first measurement.
            (void)!::write(done[1], &started, sizeof started);
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        ::close(done[1]);
        if (::read(report[0], &deepest, sizeof deepest) != sizeof deepest)
            deepest = -1;
        if (::read(done[0], &started, sizeof started) != sizeof started)
            started = 0;
        ::close(report[0]);
        ::close(done[0]);
    }
    ~HelperFarm() {
        if (leader > 0) {
            ::kill(-leader, SIGKILL);
            ::waitpid(leader, nullptr, 0);
        }
    }
};

HelperFarm& helperFarm() {
    static HelperFarm farm;
    return farm;
}

void BM_ProcessSnapshot(benchmark::State& state) {
    (void)helperFarm();
    std::size_t processes = 0;
    for (auto _ : state) {
        const auto snapshot = vidav::HostResolution::processSnapshot();
        processes = snapshot.size();
        benchmark::DoNotOptimize(snapshot.data());
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["helpers"] = helperFarm().started;
}
BENCHMARK(BM_ProcessSnapshot)->Unit(benchmark::kMillisecond);

void BM_SnapshotAndThirtyTwoStepWalk(benchmark::State& state) {
    HelperFarm& farm = helperFarm();
    if (farm.deepest < 1) {
        state.SkipWithError("the helper chain did not start");
        return;
    }
    // The window owner sits at the top of the chain, 32 steps above the deepest helper.
    const std::vector<vidav::RunningApplication> applications = {{.pid = farm.leader, .regular = true}};
    bool found = false;
    for (auto _ : state) {
        const auto snapshot = vidav::HostResolution::processSnapshot();
        std::map<std::int32_t, std::int32_t> parents;
        for (const auto& entry : snapshot)
            parents[entry.pid] = entry.parentPID;
        const auto host = vidav::HostResolution::guiApplication(
            {farm.deepest}, applications, [&](std::int32_t pid) -> std::optional<std::int32_t> {
                const auto at = parents.find(pid);
                return at == parents.end() ? std::nullopt : std::optional<std::int32_t>(at->second);
            });
        found = host.has_value();
        benchmark::DoNotOptimize(found);
    }
    if (!found)
        state.SkipWithError("the walk did not reach the top of the chain");
}
BENCHMARK(BM_SnapshotAndThirtyTwoStepWalk)->Unit(benchmark::kMillisecond);

/// The yardstick: open and read every /proc/<pid>/stat once.
void BM_StatFilesYardstick(benchmark::State& state) {
    (void)helperFarm();
    for (auto _ : state) {
        DIR* proc = ::opendir("/proc");
        std::size_t bytes = 0;
        while (const dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;
            const std::string path = std::string("/proc/") + entry->d_name + "/stat";
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            std::array<char, 1024> buffer{};
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            bytes += got > 0 ? static_cast<std::size_t>(got) : 0;
            ::close(fd);
        }
        ::closedir(proc);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_StatFilesYardstick)->Unit(benchmark::kMillisecond);

} // namespace
