// What the running application costs on a desktop without a GPU: the built `vidav` on a private Xvfb with a
// window manager and a compositor, its CPU time over ten seconds at rest with the panel collapsed and no
// card, then over ten seconds with one working session (fed through the real bridge), then over ten seconds
// with fifty working sessions and the session list open (the pointer resting on the notch), as percentages
// of one core. Each figure is printed beside a minimal Qt Quick window at rest on the same display with the
// same scene graph, measured in the same run, and the machine's load. At rest it should use nothing; a
// working mascot's frames should cost a few percent, drawn only when it moves. Twice: with the scene graph
// the application chooses for the machine (on Xvfb, with no GPU, Qt Quick's software one), which the goals
// hold, and with OpenGL asked for by the environment (Mesa's software rasteriser, redrawing whole windows).
#include "AppLaunch.h"
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "BenchmarkProbes.h"
#include "BridgeProcess.h"
#include "ScreenBand.h"
#include "XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto animationWindow = 10s;
/// The working sessions of the open list's figure.
constexpr int animationListSessions = 50;
constexpr auto animationListOpenLimit = 30s;
/// Deep enough to hold the open list's first rows under the notch.
constexpr std::uint16_t animationBandHeight = 400;
/// A fifth of the open panel's 620 × 380 points: far more than the collapsed notch's changes.
constexpr std::size_t animationListOpenPixels = 620 * 380 / 5;

/// The share of one core `process` used over the next `window`, in percent.
double animationBenchCoreShare(pid_t process, std::chrono::seconds window) {
    const double before = vidav::benchmarks::processCpuSeconds(process);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(window);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (vidav::benchmarks::processCpuSeconds(process) - before) / seconds;
}

bool animationBenchSocketAnswers(const std::string& path) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return answered;
}

/// How many four-byte pixels differ between two pictures of the band. The first-run window stands in the
/// band too, so the open list shows as a large change rather than as a lower edge.
std::size_t animationBenchDifferingPixels(const std::string& before, const std::string& after) {
    std::size_t differing = 0;
    for (std::size_t at = 0; at + 4 <= std::min(before.size(), after.size()); at += 4)
        if (std::memcmp(before.data() + at, after.data() + at, 4) != 0)
            ++differing;
    return differing;
}

/// The machine's load over the last minute, as /proc/loadavg tells it.
double animationBenchLoad() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

/// A program started under a home of its own on `display`; killed at the end.
class AnimationBenchApp {
public:
    AnimationBenchApp(const fs::path& home, const std::string& socketPath, const std::string& display,
                      bool openGL, std::string program, std::vector<std::string> extra = {}) {
        extra.push_back("DISPLAY=" + display);
        extra.push_back("QT_QPA_PLATFORM=xcb");
        if (openGL)
            extra.push_back("QSG_RHI_BACKEND=opengl");
        pid_ = vidav::benchmarks::startApp(home, socketPath, extra, std::move(program));
    }
    ~AnimationBenchApp() { vidav::benchmarks::stopApp(pid_); }
    AnimationBenchApp(const AnimationBenchApp&) = delete;
    AnimationBenchApp& operator=(const AnimationBenchApp&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

/// The Bash turn's first three hooks as session `index` sends them: index 0 is the recorded session itself,
/// the others the same turn under an id of their own.
void animationBenchStartWorkingSession(int index,
                                       const vidav::benchmarks::EnvironmentWithSocket& environment) {
    static const std::string recordedId = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";
    char id[64];
    std::snprintf(id, sizeof id, "4433de9e-3fd4-4ce7-a3e6-%012d", index);
    for (const char* name : {"01-SessionStart.json", "02-UserPromptSubmit.json", "03-PreToolUse.json"}) {
        std::string payload = vidav::benchmarks::claudeBashTurnPayload(name);
        if (index > 0)
            for (std::size_t at = payload.find(recordedId); at != std::string::npos;
                 at = payload.find(recordedId, at))
                payload.replace(at, recordedId.size(), id);
        vidav::benchmarks::runOnce(vidav::benchmarks::paths::bridge, {"--source", "claude"}, payload,
                                   environment.block());
    }
}

struct AnimationFigures {
    double idle = 0;
    double working = 0;
    double listOpen = 0;
    /// Whether the list opened under the pointer.
    bool listOpened = false;
    double minimalWindow = 0;
    /// The minimal window with one square turning at a resting mascot's interval: what any window pays for
    /// one small thing moving that often, so the floor under the figures at rest.
    double minimalWindowTicking = 0;
    double loadBefore = 0;
    double loadAfter = 0;
};

/// The interval a resting mascot's scenes tick at.
constexpr int animationRestingTickMs = 120;

/// The minimal Qt Quick window's share of a core on `display`: at rest, or with one square turning a step
/// every `tickMs`.
std::optional<double> animationBenchMinimalWindowShare(const fs::path& home, const std::string& display,
                                                       bool openGL, int tickMs = 0) {
    if (std::string_view(vidav::benchmarks::paths::minimalQuickWindow).empty())
        return std::nullopt;
    // OpenGL is asked for by the environment both programs get.
    std::vector<std::string> extra = vidav::benchmarks::minimalWindowLikeTheApplication(tickMs, !openGL);
    const AnimationBenchApp window(home, (home / "minimal.sock").string(), display, openGL,
                                   vidav::benchmarks::paths::minimalQuickWindow, std::move(extra));
    if (window.pid() <= 0)
        return std::nullopt;
    std::this_thread::sleep_for(3s);
    return animationBenchCoreShare(window.pid(), animationWindow);
}

void printAnimationShare(const char* graph, const char* what, double figure, const AnimationFigures& figures,
                         const char* goal) {
    std::printf(
        "%-21s %-34s vidav %6.2f %%   minimal window %5.2f %%, turning a square every %.2f s %5.2f %%   "
        "%s\n",
        graph, what, figure, figures.minimalWindow, animationRestingTickMs / 1000.0,
        figures.minimalWindowTicking, goal);
}

void runAnimationCost(benchmark::State& state, bool openGL) {
    std::optional<vidav::testing::XvfbDisplay> desktop;
    try {
        desktop.emplace(vidav::testing::XvfbDisplay::Options{
            .width = 1280, .height = 800, .windowManager = true, .compositor = true});
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    char folder[] = "/tmp/vidav-animation.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path home = folder;
    const std::string socketPath = (home / "hook.sock").string();
    AnimationFigures figures;
    for (auto _ : state) {
        figures.loadBefore = animationBenchLoad();
        const auto yardstick = animationBenchMinimalWindowShare(home, desktop->name(), openGL);
        if (!yardstick) {
            state.SkipWithError("the minimal window was not built or did not start");
            break;
        }
        figures.minimalWindow = *yardstick;
        figures.minimalWindowTicking =
            animationBenchMinimalWindowShare(home, desktop->name(), openGL, animationRestingTickMs)
                .value_or(0);
        // The pointer away from the notch until the list's figure.
        desktop->run("xdotool mousemove 0 700");
        AnimationBenchApp app(home, socketPath, desktop->name(), openGL, vidav::benchmarks::benchmarkedApp());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (app.pid() > 0 && !animationBenchSocketAnswers(socketPath) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        if (app.pid() <= 0 || !animationBenchSocketAnswers(socketPath)) {
            state.SkipWithError("the application did not start listening");
            break;
        }
        // Start-up work (the hook install, the first scans, the panel's first frames) is done by then.
        std::this_thread::sleep_for(5s);
        figures.idle = animationBenchCoreShare(app.pid(), animationWindow);

        // One session at work: a Bash tool running, as Claude Code's hooks tell it.
        const vidav::benchmarks::EnvironmentWithSocket environment(socketPath);
        animationBenchStartWorkingSession(0, environment);
        std::this_thread::sleep_for(2s);
        figures.working = animationBenchCoreShare(app.pid(), animationWindow);

        // Fifty at work, and the list open under the pointer resting on the notch.
        for (int index = 1; index < animationListSessions; ++index)
            animationBenchStartWorkingSession(index, environment);
        std::this_thread::sleep_for(2s);
        const vidav::benchmarks::ScreenBand band(desktop->name(), animationBandHeight);
        const std::string collapsed = band.pixels();
        desktop->run("xdotool mousemove " + std::to_string(band.width() / 2) + " 4");
        const auto hovered = std::chrono::steady_clock::now();
        while (!figures.listOpened && std::chrono::steady_clock::now() - hovered < animationListOpenLimit) {
            std::this_thread::sleep_for(50ms);
            figures.listOpened =
                animationBenchDifferingPixels(collapsed, band.pixels()) > animationListOpenPixels;
        }
        // The opening animation ends; what follows is the open list with its mascots at work.
        std::this_thread::sleep_for(2s);
        figures.listOpen = animationBenchCoreShare(app.pid(), animationWindow);
        desktop->run("xdotool mousemove 0 700");
        figures.loadAfter = animationBenchLoad();
    }
    const char* graph = openGL ? "OpenGL (asked for)" : "as the app chooses";
    std::printf("%-21s machine load %.2f before, %.2f after\n", graph, figures.loadBefore, figures.loadAfter);
    printAnimationShare(graph, "collapsed, no card, at rest", figures.idle, figures,
                        openGL ? "" : "(held to: at most 0.5 %)");
    printAnimationShare(graph, "collapsed, one working mascot", figures.working, figures,
                        openGL ? "" : "(held to: at most 3 %)");
    printAnimationShare(
        graph, figures.listOpened ? "list open, 50 working mascots" : "list NOT OPEN, 50 working mascots",
        figures.listOpen, figures, openGL ? "" : "(held to: at most 10 %)");
    std::fflush(stdout);
    state.counters["idle_core_percent"] = figures.idle;
    state.counters["working_core_percent"] = figures.working;
    // How much a working session adds over rest, in the same run.
    state.counters["working_over_idle_percent"] = figures.working - figures.idle;
    state.counters["list_open_50_working_core_percent"] = figures.listOpen;
    state.counters["minimal_window_core_percent"] = figures.minimalWindow;
    state.counters["minimal_window_ticking_core_percent"] = figures.minimalWindowTicking;
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

void BM_AppAnimationCostAsTheApplicationChooses(benchmark::State& state) {
    runAnimationCost(state, false);
}
BENCHMARK(BM_AppAnimationCostAsTheApplicationChooses)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AppAnimationCostOpenGL(benchmark::State& state) {
    runAnimationCost(state, true);
}
BENCHMARK(BM_AppAnimationCostOpenGL)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
