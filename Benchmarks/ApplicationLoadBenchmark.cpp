// The running application under sustained load from real bridges: 600 SessionStarts sent as its socket
// appears, 500 held asks, plain events offered at 1000 a second for 10 seconds, and a quit by SIGTERM with
// the asks still held. A trivial server that answers "{}" takes the same plain load first, in the same run:
// the machine is shared, so read the ratios.
#include "AppLaunch.h"
#include "BenchmarkPaths.h"
#include "BenchmarkProbes.h"
#include "BridgeProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace vidav::benchmarks {
namespace {

using LoadClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double loadMilliseconds(LoadClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// A child and the moment just before it was started.
struct LoadChild {
    pid_t pid = -1;
    LoadClock::time_point startedAt;
};

/// Reaps every child of this process and keeps when each ended, so the launcher never waits on one. Process
/// ids come round again within one run, so a child's end is the first end of its id after its start.
class ChildReaper {
public:
    ChildReaper() : thread_([this] { run(); }) {}
    ~ChildReaper() {
        stopping_ = true;
        thread_.join();
    }
    std::optional<LoadClock::time_point> endOf(const LoadChild& child) {
        std::lock_guard lock(mutex_);
        const auto found = ended_.find(child.pid);
        if (found == ended_.end())
            return std::nullopt;
        for (const auto end : found->second)
            if (end >= child.startedAt)
                return end;
        return std::nullopt;
    }
    /// Polls until every child has ended or `limit` passes.
    bool waitForAll(const std::vector<LoadChild>& children, std::chrono::seconds limit) {
        const auto deadline = LoadClock::now() + limit;
        for (const LoadChild& child : children)
            while (!endOf(child)) {
                if (LoadClock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds{1});
            }
        return true;
    }

private:
    void run() {
        while (!stopping_) {
            int status = 0;
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid > 0) {
                std::lock_guard lock(mutex_);
                ended_[pid].push_back(LoadClock::now());
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds{200});
        }
    }

    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<pid_t, std::vector<LoadClock::time_point>> ended_;
    std::thread thread_;
};

/// Starts a bridge for one Claude Code hook with `payload` on its input and its output discarded.
LoadChild spawnLoadBridge(const std::string& payload, const std::vector<char*>& environment) {
    LoadChild child;
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = paths::bridge;
    std::string sourceFlag = "--source";
    std::string source = "claude";
    char* argv[] = {program.data(), sourceFlag.data(), source.data(), nullptr};
    child.startedAt = LoadClock::now();
    if (::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, environment.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    (void)!::write(input[1], payload.data(), payload.size());
    ::close(input[1]);
    return child;
}

/// How long the bridge waits for the answer to a plain event once it has sent it: a later one finds the
/// bridge gone, and the agent went on without it.
constexpr auto bridgeReplyWait = std::chrono::seconds{1};

/// Samples the server with direct clients: one plain request every `interval`, each given `patience` for
/// its "{}", which counts as late after bridgeReplyWait.
class DirectSampler {
public:
    DirectSampler(std::string socketPath, std::chrono::milliseconds interval, std::chrono::seconds patience)
        : path_(std::move(socketPath)), interval_(interval), patience_(patience), thread_([this] { run(); }) {
    }
    ~DirectSampler() { finish(); }
    void finish() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::size_t sent() const { return sent_; }
    std::size_t lost() const { return lost_; }
    std::size_t late() const { return late_; }

private:
    struct Pending {
        int fd;
        LoadClock::time_point sentAt;
        std::string reply;
    };

    void run() {
        std::vector<Pending> pending;
        auto nextSample = LoadClock::now();
        while (!stopping_ || !pending.empty()) {
            if (!stopping_ && LoadClock::now() >= nextSample) {
                nextSample += interval_;
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strcpy(address.sun_path, path_.c_str());
                ++sent_;
                const std::string payload = R"({"hook_event_name":"Stop","session_id":"sample-)" +
                                            std::to_string(sent_) + R"(","cwd":"/work/p"})";
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                    ::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) < 0) {
                    ::close(fd);
                    ++lost_;
                } else {
                    ::shutdown(fd, SHUT_WR);
                    pending.push_back({fd, LoadClock::now(), {}});
                }
            }
            std::vector<pollfd> probes;
            for (const Pending& each : pending)
                probes.push_back({each.fd, POLLIN, 0});
            ::poll(probes.data(), probes.size(), 1);
            for (std::size_t i = pending.size(); i-- > 0;) {
                Pending& each = pending[i];
                bool done = false;
                if ((probes[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    char chunk[256];
                    const ssize_t count = ::read(each.fd, chunk, sizeof chunk);
                    if (count > 0)
                        each.reply.append(chunk, static_cast<std::size_t>(count));
                    else {
                        done = true;
                        lost_ += each.reply == "{}" ? 0 : 1;
                        late_ += LoadClock::now() - each.sentAt > bridgeReplyWait ? 1 : 0;
                    }
                } else if (LoadClock::now() - each.sentAt > patience_) {
                    done = true;
                    ++lost_;
                    ++late_;
                }
                if (done) {
                    ::close(each.fd);
                    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
    }

    std::string path_;
    std::chrono::milliseconds interval_;
    std::chrono::seconds patience_;
    std::atomic<bool> stopping_{false};
    std::size_t sent_ = 0;
    std::size_t lost_ = 0;
    std::size_t late_ = 0;
    std::thread thread_;
};

struct PacedLoadResult {
    std::size_t offered = 0;
    std::size_t completed = 0;
    /// Bridges that ran into their reply deadline: the agent went on without an answer.
    std::size_t gaveUp = 0;
    double eventsPerSecond = 0;
    double offeredPerSecond = 0;
    double p50First = 0, p99First = 0, p50Last = 0, p99Last = 0;
    std::size_t directSent = 0;
    std::size_t directLost = 0;
    /// Direct samples answered after the bridge's wait, or not at all.
    std::size_t directLate = 0;
};

double loadPercentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

/// Plain events through real bridges at `perSecond` for `seconds`, with direct samples beside them.
PacedLoadResult runPacedLoad(const std::string& socketPath, const std::vector<char*>& environment,
                             ChildReaper& reaper, std::size_t perSecond, std::size_t seconds,
                             const std::function<void()>& midway = {}) {
    std::vector<LoadChild> launches;
    const std::size_t total = perSecond * seconds;
    launches.reserve(total);
    DirectSampler sampler(socketPath, std::chrono::milliseconds{10}, std::chrono::seconds{5});
    const auto start = LoadClock::now();
    const auto step = std::chrono::nanoseconds{1'000'000'000 / perSecond};
    for (std::size_t i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + step * i);
        const std::string payload =
            R"({"hook_event_name":"PostToolUse","session_id":"load-)" + std::to_string(i % 200) +
            R"(","cwd":"/work/p","tool_name":"Read","tool_input":{"file_path":"/work/p/a"}})";
        const LoadChild child = spawnLoadBridge(payload, environment);
        if (child.pid > 0)
            launches.push_back(child);
        if (midway && i == total / 2)
            midway();
    }
    const auto launchesEnded = LoadClock::now();
    sampler.finish();
    reaper.waitForAll(launches, std::chrono::seconds{60});

    PacedLoadResult result;
    result.offered = launches.size();
    result.offeredPerSecond =
        static_cast<double>(launches.size()) / std::chrono::duration<double>(launchesEnded - start).count();
    std::vector<double> first, last;
    LoadClock::time_point lastEnd = start;
    const auto firstSecondEnds = start + std::chrono::seconds{1};
    const auto lastSecondBegins = start + std::chrono::seconds{seconds - 1};
    for (const LoadChild& launch : launches) {
        const auto ended = reaper.endOf(launch);
        if (!ended)
            continue;
        const double roundTrip = loadMilliseconds(*ended - launch.startedAt);
        ++result.completed;
        if (roundTrip >= 3'900)
            ++result.gaveUp;
        lastEnd = std::max(lastEnd, *ended);
        if (launch.startedAt < firstSecondEnds)
            first.push_back(roundTrip);
        if (launch.startedAt >= lastSecondBegins)
            last.push_back(roundTrip);
    }
    result.eventsPerSecond = static_cast<double>(result.completed - result.gaveUp) /
                             std::chrono::duration<double>(lastEnd - start).count();
    result.p50First = loadPercentile(first, 0.5);
    result.p99First = loadPercentile(first, 0.99);
    result.p50Last = loadPercentile(last, 0.5);
    result.p99Last = loadPercentile(last, 0.99);
    result.directSent = sampler.sent();
    result.directLost = sampler.lost();
    result.directLate = sampler.late();
    return result;
}

void printPacedLoad(const char* who, const PacedLoadResult& result) {
    std::printf("%-12s offered %zu (%.0f/s)  completed %.1f events/s  gave up %zu  direct lost %zu, later "
                "than the bridge's wait %zu, of %zu  round trip ms: first second p50 %.1f p99 %.1f, last "
                "second p50 %.1f p99 %.1f\n",
                who, result.offered, result.offeredPerSecond, result.eventsPerSecond, result.gaveUp,
                result.directLost, result.directLate, result.directSent, result.p50First, result.p99First,
                result.p50Last, result.p99Last);
}

/// The built application with a home of its own, headless, on `socketPath`.
LoadChild startApplication(const fs::path& home, const std::string& socketPath) {
    LoadChild child;
    child.startedAt = LoadClock::now();
    child.pid = startApp(home, socketPath, {"QT_QPA_PLATFORM=offscreen"});
    return child;
}

/// Whether one direct plain request on `socketPath` is answered "{}".
bool answersOnce(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    std::string reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        constexpr std::string_view payload = R"({"hook_event_name":"Stop","session_id":"probe"})";
        (void)!::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char chunk[64];
        for (ssize_t count; (count = ::read(fd, chunk, sizeof chunk)) > 0;)
            reply.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return reply == "{}";
}

/// The SessionStarts of `count` agents' sessions, each from a bridge of its own, all started at once.
std::vector<LoadChild> startSessionStarts(std::size_t count, const std::vector<char*>& environment) {
    std::vector<LoadChild> bridges;
    for (std::size_t i = 0; i < count; ++i)
        bridges.push_back(spawnLoadBridge(R"({"hook_event_name":"SessionStart","session_id":"start-)" +
                                              std::to_string(i) + R"(","cwd":"/work/p","source":"startup"})",
                                          environment));
    return bridges;
}

std::vector<LoadChild> startHeldAsks(std::size_t count, const std::string& prefix,
                                     const std::vector<char*>& environment) {
    std::vector<LoadChild> pids;
    for (std::size_t i = 0; i < count; ++i)
        pids.push_back(spawnLoadBridge(
            R"({"hook_event_name":"PermissionRequest","session_id":")" + prefix + std::to_string(i) +
                R"(","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})",
            environment));
    return pids;
}

bool waitForDescriptors(pid_t pid, std::size_t atLeast, std::chrono::seconds limit) {
    const auto deadline = LoadClock::now() + limit;
    while (footprintOf(pid).descriptors < atLeast) {
        if (LoadClock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    return true;
}

void BM_ApplicationUnderLoadBesideATrivialServer(benchmark::State& state) {
    if (std::string_view(paths::app).empty()) {
        state.SkipWithError("this build has no application");
        return;
    }
    constexpr std::size_t sessionStarts = 600;
    constexpr std::size_t heldAsks = 500;
    constexpr std::size_t perSecond = 1000;
    constexpr std::size_t seconds = 10;
    std::signal(SIGPIPE, SIG_IGN);
    for (auto _ : state) {
        ChildReaper reaper;

        PacedLoadResult trivial;
        {
            AnsweringServer server;
            EnvironmentWithSocket environment(server.path());
            trivial = runPacedLoad(server.path(), environment.block(), reaper, perSecond, seconds);
        }

        char folder[] = "/tmp/vidav-appload.XXXXXX";
        const fs::path home = ::mkdtemp(folder);
        const std::string socketPath = (home / "hook.sock").string();
        EnvironmentWithSocket environment(socketPath);
        const LoadChild appChild = startApplication(home, socketPath);
        const pid_t app = appChild.pid;
        const auto launched = LoadClock::now();
        while (!fs::exists(socketPath) && LoadClock::now() - launched < std::chrono::seconds{60})
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        // The sessions come in while the launch is still under way, and the asks and the load follow them
        // without waiting for their answers.
        const std::vector<LoadChild> starts = startSessionStarts(sessionStarts, environment.block());
        while (!answersOnce(socketPath) && LoadClock::now() - launched < std::chrono::seconds{60})
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
        const ProcessFootprint before = footprintOf(app);

        std::vector<LoadChild> held = startHeldAsks(heldAsks, "held-", environment.block());
        const bool allHeld = waitForDescriptors(app, before.descriptors + heldAsks, std::chrono::seconds{60});
        ProcessFootprint during;
        const PacedLoadResult loaded = runPacedLoad(socketPath, environment.block(), reaper, perSecond,
                                                    seconds, [&] { during = footprintOf(app); });
        const bool startsEnded = reaper.waitForAll(starts, std::chrono::seconds{60});
        std::size_t startsWaitedOut = 0;
        double slowestStartMs = 0;
        for (const LoadChild& bridge : starts)
            if (const auto ended = reaper.endOf(bridge)) {
                const double roundTrip = loadMilliseconds(*ended - bridge.startedAt);
                slowestStartMs = std::max(slowestStartMs, roundTrip);
                startsWaitedOut += roundTrip >= loadMilliseconds(bridgeReplyWait) ? 1 : 0;
            }
        // The held bridges go away: their asks are withdrawn and their connections closed.
        for (const LoadChild& bridge : held)
            ::kill(bridge.pid, SIGKILL);
        reaper.waitForAll(held, std::chrono::seconds{30});
        const auto settleDeadline = LoadClock::now() + std::chrono::seconds{30};
        while (footprintOf(app).descriptors > before.descriptors + 8 && LoadClock::now() < settleDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds{10});
        const ProcessFootprint after = footprintOf(app);

        // A fresh set of held asks, then the quit with them still waiting.
        held = startHeldAsks(heldAsks, "quit-", environment.block());
        const bool allHeldAtQuit =
            waitForDescriptors(app, after.descriptors + heldAsks, std::chrono::seconds{60});
        const auto signalled = LoadClock::now();
        ::kill(app, SIGTERM);
        const bool exited = reaper.waitForAll({appChild}, std::chrono::seconds{30});
        const bool bridgesEnded = reaper.waitForAll(held, std::chrono::seconds{30});
        double lastBridgeMs = 0;
        for (const LoadChild& bridge : held)
            if (const auto ended = reaper.endOf(bridge))
                lastBridgeMs = std::max(lastBridgeMs, loadMilliseconds(*ended - signalled));
        const double exitMs = exited ? loadMilliseconds(*reaper.endOf(appChild) - signalled) : -1;
        if (!exited)
            ::kill(app, SIGKILL);

        printPacedLoad("trivial", trivial);
        std::printf("application  %zu SessionStarts through bridges as the socket appeared: slowest bridge "
                    "%.0f ms, %zu as long as the bridge's wait or longer\n",
                    sessionStarts, slowestStartMs, startsWaitedOut);
        printPacedLoad("application", loaded);
        std::printf("application  events/s ratio to the trivial server %.2f\n",
                    loaded.eventsPerSecond / trivial.eventsPerSecond);
        std::printf("application  descriptors %zu before, %zu with %zu asks held under load, %zu after; "
                    "RSS MiB %.1f, %.1f, %.1f\n",
                    before.descriptors, during.descriptors, heldAsks, after.descriptors, before.rssMiB,
                    during.rssMiB, after.rssMiB);
        std::printf("application  exited %.0f ms after SIGTERM with %zu asks held; last held bridge ended "
                    "%.0f ms after it\n",
                    exitMs, heldAsks, lastBridgeMs);

        state.counters["trivial_events_per_s"] = trivial.eventsPerSecond;
        state.counters["app_events_per_s"] = loaded.eventsPerSecond;
        state.counters["app_gave_up"] = static_cast<double>(loaded.gaveUp);
        state.counters["app_direct_lost"] = static_cast<double>(loaded.directLost);
        state.counters["app_direct_late"] = static_cast<double>(loaded.directLate);
        state.counters["app_p99_last_ms"] = loaded.p99Last;
        state.counters["exit_ms"] = exitMs;
        if (!startsEnded)
            state.SkipWithError("a SessionStart's bridge did not end");
        else if (!allHeld || !allHeldAtQuit)
            state.SkipWithError("the application did not hold every ask");
        else if (!exited || !bridgesEnded)
            state.SkipWithError("the application or a held bridge did not end after SIGTERM");
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
}

BENCHMARK(BM_ApplicationUnderLoadBesideATrivialServer)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vidav::benchmarks
