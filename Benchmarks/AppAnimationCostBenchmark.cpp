// What the running application costs on a desktop without a GPU: the built `vidav` on a private Xvfb with a
// window manager and a compositor, its CPU time over ten seconds at rest and then over ten seconds with one
// working session (fed through the real bridge), as percentages of one core. At rest it should use nothing;
// a working session's pulses should cost a few redraws a second. Twice: Qt Quick's default scene graph
// (OpenGL through Mesa's software rasteriser on Xvfb) and its software renderer.
#include "AppLaunch.h"
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "BenchmarkProbes.h"
#include "BridgeProcess.h"
#include "XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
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

/// The application under a home of its own on `display`; killed at the end.
class AnimationBenchApp {
public:
    AnimationBenchApp(const fs::path& home, const std::string& socketPath, const std::string& display,
                      bool softwareSceneGraph) {
        std::vector<std::string> extra{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
        if (softwareSceneGraph)
            extra.push_back("QT_QUICK_BACKEND=software");
        // Another build's application can be measured the same way, to compare two builds in one run.
        const char* other = std::getenv("VIDAV_BENCHMARK_APP");
        pid_ = vidav::benchmarks::startApp(
            home, socketPath, extra,
            other != nullptr && *other != '\0' ? other : vidav::benchmarks::paths::app);
    }
    ~AnimationBenchApp() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        for (int waited = 0; waited < 500; ++waited) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    AnimationBenchApp(const AnimationBenchApp&) = delete;
    AnimationBenchApp& operator=(const AnimationBenchApp&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

void runAnimationCost(benchmark::State& state, bool softwareSceneGraph) {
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
    double idle = 0;
    double working = 0;
    for (auto _ : state) {
        AnimationBenchApp app(home, socketPath, desktop->name(), softwareSceneGraph);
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
        idle = animationBenchCoreShare(app.pid(), animationWindow);

        // One session at work: a Bash tool running, as Claude Code's hooks tell it.
        const vidav::benchmarks::EnvironmentWithSocket environment(socketPath);
        for (const char* payload : {"01-SessionStart.json", "02-UserPromptSubmit.json", "03-PreToolUse.json"})
            vidav::benchmarks::runOnce(vidav::benchmarks::paths::bridge, {"--source", "claude"},
                                       vidav::benchmarks::claudeBashTurnPayload(payload),
                                       environment.block());
        std::this_thread::sleep_for(2s);
        working = animationBenchCoreShare(app.pid(), animationWindow);
    }
    state.counters["idle_core_percent"] = idle;
    state.counters["working_core_percent"] = working;
    // How much a working session adds over rest, in the same run.
    state.counters["working_over_idle_percent"] = working - idle;
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

void BM_AppAnimationCostDefaultSceneGraph(benchmark::State& state) {
    runAnimationCost(state, false);
}
BENCHMARK(BM_AppAnimationCostDefaultSceneGraph)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AppAnimationCostSoftwareSceneGraph(benchmark::State& state) {
    runAnimationCost(state, true);
}
BENCHMARK(BM_AppAnimationCostSoftwareSceneGraph)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
