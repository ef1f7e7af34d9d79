// What many cards cost the running application: the built `vidav`, headless, given 1,000, 2,000 and 5,000
// sessions through its socket, then ended by SIGTERM. Prints its resident memory and CPU time once the cards
// are in, its CPU per plain event then, and the time from the signal to its exit, with each count's exit time
// as a ratio to 1,000 cards: quitting should grow no faster than the number of cards (about 5 at 5,000).
#include "AppLaunch.h"
#include "BenchmarkPaths.h"
#include "BenchmarkProbes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

pid_t quitBenchStartApp(const fs::path& home, const std::string& socketPath) {
    return vidav::benchmarks::startApp(home, socketPath, {"QT_QPA_PLATFORM=offscreen"});
}

struct QuitBenchFigures {
    double rssMiB = 0;
    double cpuSeconds = 0;
    /// The whole process's CPU per plain event (a tool starting on one of the cards) once the cards are in.
    double cpuSecondsPerEvent = 0;
    double quitSeconds = -1;
};

/// Starts the application, gives it `cards` sessions, then ends it; quitSeconds stays negative on failure.
QuitBenchFigures quitBenchRun(std::size_t cards) {
    QuitBenchFigures figures;
    char folder[] = "/tmp/vidav-quit.XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return figures;
    const fs::path home = folder;
    const std::string socketPath = (home / "hook.sock").string();
    const pid_t app = quitBenchStartApp(home, socketPath);
    if (app <= 0)
        return figures;
    const auto kill = [&] {
        ::kill(app, SIGKILL);
        ::waitpid(app, nullptr, 0);
    };
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!vidav::benchmarks::sendHookRequest(
        socketPath, R"({"hook_event_name":"Notification","session_id":"probe"})")) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            return figures;
        }
        std::this_thread::sleep_for(20ms);
    }
    for (std::size_t i = 0; i < cards; ++i) {
        const std::string id = "quit-card-" + std::to_string(i);
        const std::string payload = R"({"hook_event_name":"SessionStart","session_id":")" + id +
                                    R"(","cwd":"/work/project-)" + std::to_string(i % 40) +
                                    R"(","source":"startup"})";
        if (!vidav::benchmarks::sendHookRequest(socketPath, payload)) {
            kill();
            return figures;
        }
    }
    // Lets the panel's turn after the last event and the first save run.
    std::this_thread::sleep_for(3s);
    figures.rssMiB = vidav::benchmarks::footprintOf(app).rssMiB;
    figures.cpuSeconds = vidav::benchmarks::processCpuSeconds(app);
    constexpr std::size_t plainEvents = 400;
    for (std::size_t i = 0; i < plainEvents; ++i) {
        const std::string payload = R"({"hook_event_name":"PreToolUse","session_id":"quit-card-)" +
                                    std::to_string(i * 7919 % cards) +
                                    R"(","tool_name":"Bash","tool_use_id":"use-)" + std::to_string(i) +
                                    R"(","tool_input":{"command":"ls"}})";
        if (!vidav::benchmarks::sendHookRequest(socketPath, payload)) {
            kill();
            return figures;
        }
    }
    figures.cpuSecondsPerEvent =
        (vidav::benchmarks::processCpuSeconds(app) - figures.cpuSeconds) / plainEvents;
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(app, SIGTERM);
    deadline = signalled + 30s;
    while (::waitpid(app, nullptr, WNOHANG) != app) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            return figures;
        }
        std::this_thread::sleep_for(1ms);
    }
    figures.quitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return figures;
}

void BM_AppQuitByCardCount(benchmark::State& state) {
    for (auto _ : state) {
        double base = 0;
        for (const std::size_t cards : {1000, 2000, 5000}) {
            const QuitBenchFigures figures = quitBenchRun(cards);
            if (figures.quitSeconds < 0) {
                state.SkipWithError("the application did not take the cards or did not quit");
                return;
            }
            const std::string count = std::to_string(cards);
            state.counters["quit_ms_" + count] = figures.quitSeconds * 1e3;
            state.counters["rss_MiB_" + count] = figures.rssMiB;
            state.counters["cpu_s_" + count] = figures.cpuSeconds;
            state.counters["event_ms_" + count] = figures.cpuSecondsPerEvent * 1e3;
            if (cards == 1000)
                base = figures.quitSeconds;
            else
                state.counters["quit_ratio_" + count + "_to_1000"] = figures.quitSeconds / base;
        }
    }
}
BENCHMARK(BM_AppQuitByCardCount)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
