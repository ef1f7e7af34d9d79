// How long the built `vidav` takes from its start to a mapped panel window on a private Xvfb with a window
// manager, against the least Qt Quick program that shows a window, started the same way in the same run; the
// ratio is what to read on a shared machine.
#include "AppLaunch.h"
#include "BenchmarkPaths.h"
#include "XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using StartupClock = std::chrono::steady_clock;

constexpr int startupRuns = 5;

/// Milliseconds from starting `program` until `search` (an xdotool search) finds a visible window; -1 when it
/// never shows within a minute. The program is ended either way.
double millisecondsToWindow(const vidav::testing::XvfbDisplay& desktop, const fs::path& home,
                            const std::string& program, const std::string& search) {
    const auto started = StartupClock::now();
    const pid_t pid = vidav::benchmarks::startApp(
        home, (home / "hook.sock").string(), {"DISPLAY=" + desktop.name(), "QT_QPA_PLATFORM=xcb"}, program);
    double elapsed = -1;
    while (pid > 0 && StartupClock::now() - started < 60s) {
        const auto found = desktop.run("xdotool search --onlyvisible " + search);
        if (found && !found->empty()) {
            elapsed = std::chrono::duration<double, std::milli>(StartupClock::now() - started).count();
            break;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
        std::this_thread::sleep_for(5ms);
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return elapsed;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values.empty() ? -1 : values[values.size() / 2];
}

void BM_AppStartupAgainstAMinimalQuickWindow(benchmark::State& state) {
    if (std::string_view(vidav::benchmarks::paths::app).empty() ||
        std::string_view(vidav::benchmarks::paths::minimalQuickWindow).empty()) {
        state.SkipWithError("the application or the minimal window was not built");
        return;
    }
    std::optional<vidav::testing::XvfbDisplay> desktop;
    try {
        desktop.emplace(
            vidav::testing::XvfbDisplay::Options{.width = 1280, .height = 800, .windowManager = true});
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    char folder[] = "/tmp/vidav-startup.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<double> application;
    std::vector<double> minimal;
    for (auto _ : state) {
        for (int run = 0; run < startupRuns; ++run) {
            // A fresh home each time: a first start, as a new user has it.
            const fs::path home = fs::path(folder) / ("run" + std::to_string(run));
            fs::create_directories(home);
            minimal.push_back(millisecondsToWindow(*desktop, home,
                                                   vidav::benchmarks::paths::minimalQuickWindow,
                                                   "--name '^vidav-minimal-quick-window$'"));
            application.push_back(
                millisecondsToWindow(*desktop, home, vidav::benchmarks::paths::app, "--class '^vidav$'"));
        }
    }
    const double applicationMedian = median(application);
    const double minimalMedian = median(minimal);
    state.counters["app_ms"] = applicationMedian;
    state.counters["minimal_ms"] = minimalMedian;
    state.counters["ratio"] = minimalMedian > 0 ? applicationMedian / minimalMedian : -1;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_AppStartupAgainstAMinimalQuickWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
