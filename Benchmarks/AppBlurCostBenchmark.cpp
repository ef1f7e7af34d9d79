// What the blur-fade and the morphing text cost the running application on a desktop without a GPU: the
// built `vidav` on a private Xvfb with a window manager and a compositor, ten working sessions fed through
// the real bridge, at QT_SCALE_FACTOR 1 and 2, on the scene graph it chooses there (Qt Quick's software one):
//   - every frame of the session list's opening, eight openings under the pointer arriving on the notch, as
//     Qt's software render loop times them itself: the longest frame's own work (polish, sync, render, swap)
//     and the longest gap between two frames while an opening moves (the list at rest after it draws only its
//     labels' breathing, a frame each 25 to 50 ms: no gap), beside a still frame's work from the same run (a
//     frame of the open list at rest, drawn for a working label's breathing); the longest render phase of an
//     opening's frames and their render phases summed per opening (where the blurred pictures are rendered,
//     reduced and blurred, apart from the polish that makes the list's rows); and the main thread's CPU per
//     opening; and the longest frame of the collapsed bar while the ten sessions arrive, when the closed list
//     makes their rows out of sight. A frame is held to 16 ms, and a gap between two frames of a running
//     animation to two of them;
//   - the whole process's CPU over ten seconds with the list open while a working card's description
//     changes every second, beside the same ten seconds with its description the same every second. The
//     morph is held to 3 % of a core.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int blurBenchSessions = 10;
constexpr int blurBenchOpenings = 8;
/// From the pointer's arrival: the hover's half-second wait, the opening and its blur-fade, with room.
constexpr auto blurBenchOpening = 1500ms;
constexpr auto blurBenchMorphWindow = 10s;

/// One frame as the software render loop logs it.
struct BlurBenchFrame {
    int workMs = 0;
    /// The render phase alone: the blurred pictures are rendered, reduced and blurred there, the list's rows
    /// made in the polish before it.
    int renderMs = 0;
    int sinceLastMs = 0;
};

/// The frames logged in `log` from byte `from` on.
std::vector<BlurBenchFrame> blurBenchFramesSince(const fs::path& log, std::streamoff from) {
    std::ifstream in(log);
    in.seekg(from);
    static const std::regex line(
        R"(Frame rendered with 'software' renderloop in (\d+)ms.*render=(\d+).*frameDelta=(\d+))");
    std::vector<BlurBenchFrame> frames;
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (std::regex_search(text, match, line))
            frames.push_back({std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])});
    }
    return frames;
}

/// The frames of `frames` that move: from the first to the last that comes within 20 ms of the frame before
/// it and of the one after it (an animation's pace; the views at rest draw a frame each 25 ms or more). A
/// stall inside the motion lies between the two and counts; the rest before and after does not. {1, 0}
/// without any.
std::pair<std::size_t, std::size_t> blurBenchMotion(const std::vector<BlurBenchFrame>& frames) {
    constexpr int pace = 20;
    std::size_t first = 1;
    std::size_t last = 0;
    for (std::size_t at = 1; at + 1 < frames.size(); ++at) {
        if (frames[at].sinceLastMs > pace || frames[at + 1].sinceLastMs > pace)
            continue;
        if (last < first)
            first = at;
        last = at;
    }
    return {first, last};
}

std::streamoff blurBenchLogSize(const fs::path& log) {
    std::error_code error;
    const auto size = fs::file_size(log, error);
    return error ? 0 : static_cast<std::streamoff>(size);
}

bool blurBenchSocketAnswers(const std::string& path) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return answered;
}

/// The application under a home of its own on `display`, its software render loop logging each frame's
/// time; ended at the end.
class BlurBenchApp {
public:
    BlurBenchApp(const fs::path& home, const std::string& socketPath, const std::string& display, int scale) {
        pid_ = vidav::benchmarks::startApp(home, socketPath,
                                           {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                            "QT_SCALE_FACTOR=" + std::to_string(scale),
                                            "QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true"},
                                           vidav::benchmarks::benchmarkedApp());
    }
    ~BlurBenchApp() { vidav::benchmarks::stopApp(pid_); }
    BlurBenchApp(const BlurBenchApp&) = delete;
    BlurBenchApp& operator=(const BlurBenchApp&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

/// The Bash turn's first hooks as session `index` sends them, its tool described as `description`.
void blurBenchSend(int index, const char* name, const std::string& description,
                   const vidav::benchmarks::EnvironmentWithSocket& environment) {
    static const std::string recordedId = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";
    char id[64];
    std::snprintf(id, sizeof id, "4433de9e-3fd4-4ce7-a3e6-%012d", index);
    std::string payload = vidav::benchmarks::claudeBashTurnPayload(name);
    for (std::size_t at = payload.find(recordedId); at != std::string::npos;
         at = payload.find(recordedId, at))
        payload.replace(at, recordedId.size(), id);
    const std::string recordedDescription = R"("description":"Say hello")";
    if (const std::size_t at = payload.find(recordedDescription); at != std::string::npos)
        payload.replace(at, recordedDescription.size(), R"("description":")" + description + "\"");
    vidav::benchmarks::runOnce(vidav::benchmarks::paths::bridge, {"--source", "claude"}, payload,
                               environment.block());
}

struct BlurBenchFigures {
    bool started = false;
    int opened = 0;
    int longestOpeningFrameMs = 0;
    /// The first opening makes the rows of the cards that came while the panel was closed; the later ones
    /// find them made.
    int longestFirstOpeningFrameMs = 0;
    int longestLaterOpeningFrameMs = 0;
    /// The longest frame of an opening but the one that makes the list.
    int longestFadeFrameMs = 0;
    /// Between two frames while the opening moves; the list at rest afterwards draws only its working labels'
    /// breathing, a frame each 25 to 50 ms, which the window of an opening also takes in.
    int longestOpeningGapMs = 0;
    int longestWindowIntervalMs = 0;
    /// The collapsed bar's frames while the sessions arrive and the two seconds after.
    int longestArrivalFrameMs = 0;
    int longestOpeningRenderMs = 0;
    double openingRenderMs = 0;
    int openingFrames = 0;
    int slowOpeningFrames = 0;
    double openingMainThreadMs = 0;
    double stillFrameMs = 0;
    int stillFrames = 0;
    double morphingCore = 0;
    double fixedCore = 0;
};

/// The share of one core `process` used over the next `window` while session 0's tool is described anew
/// each second (or the same each second), in percent.
double blurBenchDescribingShare(pid_t process, const vidav::benchmarks::EnvironmentWithSocket& environment,
                                bool changing) {
    const double before = vidav::benchmarks::processCpuSeconds(process);
    const auto start = std::chrono::steady_clock::now();
    for (int second = 0; std::chrono::steady_clock::now() - start < blurBenchMorphWindow; ++second) {
        blurBenchSend(0, "03-PreToolUse.json",
                      changing ? "Step " + std::to_string(second) + " of the run" : "Say hello", environment);
        std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (vidav::benchmarks::processCpuSeconds(process) - before) / seconds;
}

BlurBenchFigures blurBenchRun(int scale, std::string& failure) {
    BlurBenchFigures figures;
    const int width = 1280 * scale;
    const int height = 800 * scale;
    std::optional<vidav::testing::XvfbDisplay> desktop;
    try {
        desktop.emplace(vidav::testing::XvfbDisplay::Options{
            .width = width, .height = height, .windowManager = true, .compositor = true});
    } catch (const std::exception& error) {
        failure = error.what();
        return figures;
    }
    char folder[] = "/tmp/vidav-blur.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        failure = "no temporary folder";
        return figures;
    }
    const fs::path home = folder;
    const fs::path log = home / "vidav-output.log";
    const std::string socketPath = (home / "hook.sock").string();
    const std::string away = "xdotool mousemove 0 " + std::to_string(height - 100);
    const std::string notch = "xdotool mousemove " + std::to_string(width / 2) + " 4";
    {
        desktop->run(away);
        BlurBenchApp app(home, socketPath, desktop->name(), scale);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (app.pid() > 0 && !blurBenchSocketAnswers(socketPath) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        if (app.pid() <= 0 || !blurBenchSocketAnswers(socketPath)) {
            failure = "the application did not start listening";
            return figures;
        }
        figures.started = true;
        std::this_thread::sleep_for(5s);
        const vidav::benchmarks::EnvironmentWithSocket environment(socketPath);
        const std::streamoff arrivalFrom = blurBenchLogSize(log);
        for (int index = 0; index < blurBenchSessions; ++index)
            for (const char* name :
                 {"01-SessionStart.json", "02-UserPromptSubmit.json", "03-PreToolUse.json"})
                blurBenchSend(index, name, "Say hello", environment);
        std::this_thread::sleep_for(2s);
        for (const BlurBenchFrame& frame : blurBenchFramesSince(log, arrivalFrom))
            figures.longestArrivalFrameMs = std::max(figures.longestArrivalFrameMs, frame.workMs);

        const vidav::benchmarks::ScreenBand band(desktop->name(), static_cast<std::uint16_t>(300 * scale));
        const std::string collapsed = band.pixels();
        for (int opening = 0; opening < blurBenchOpenings; ++opening) {
            const std::streamoff from = blurBenchLogSize(log);
            const double cpuBefore = vidav::benchmarks::mainThreadCpuSeconds(app.pid());
            desktop->run(notch);
            std::this_thread::sleep_for(blurBenchOpening);
            figures.openingMainThreadMs +=
                1000 * (vidav::benchmarks::mainThreadCpuSeconds(app.pid()) - cpuBefore) / blurBenchOpenings;
            const std::string open = band.pixels();
            std::size_t differing = 0;
            for (std::size_t at = 0; at + 4 <= std::min(open.size(), collapsed.size()); at += 4)
                differing += std::memcmp(open.data() + at, collapsed.data() + at, 4) != 0 ? 1 : 0;
            figures.opened += differing > std::size_t(200 * 100 * scale * scale) ? 1 : 0;
            // A gap of a tenth of a second or more is a pause between animations, not a frame late.
            std::vector<int> works;
            const std::vector<BlurBenchFrame> frames = blurBenchFramesSince(log, from);
            const auto [firstMoving, lastMoving] = blurBenchMotion(frames);
            for (std::size_t at = firstMoving + 1; at <= lastMoving && at < frames.size(); ++at)
                figures.longestOpeningGapMs = std::max(figures.longestOpeningGapMs, frames[at].sinceLastMs);
            for (const BlurBenchFrame& frame : frames) {
                ++figures.openingFrames;
                works.push_back(frame.workMs);
                figures.slowOpeningFrames += frame.workMs > 16 ? 1 : 0;
                figures.longestOpeningFrameMs = std::max(figures.longestOpeningFrameMs, frame.workMs);
                figures.longestOpeningRenderMs = std::max(figures.longestOpeningRenderMs, frame.renderMs);
                figures.openingRenderMs += double(frame.renderMs) / blurBenchOpenings;
                int& longest =
                    opening == 0 ? figures.longestFirstOpeningFrameMs : figures.longestLaterOpeningFrameMs;
                longest = std::max(longest, frame.workMs);
                if (frame.sinceLastMs < 100)
                    figures.longestWindowIntervalMs =
                        std::max(figures.longestWindowIntervalMs, frame.sinceLastMs);
            }
            // The longest is the frame that makes the list's rows; the next one is the fade's own.
            if (works.size() >= 2) {
                std::sort(works.begin(), works.end(), std::greater<>());
                figures.longestFadeFrameMs = std::max(figures.longestFadeFrameMs, works[1]);
            }
            if (opening + 1 == blurBenchOpenings)
                break;
            desktop->run(away);
            std::this_thread::sleep_for(2s);
        }

        // The list open and at rest: its frames are the working labels' breathing, a few a second.
        std::this_thread::sleep_for(1s);
        const std::streamoff restFrom = blurBenchLogSize(log);
        std::this_thread::sleep_for(4s);
        std::vector<int> still;
        for (const BlurBenchFrame& frame : blurBenchFramesSince(log, restFrom))
            still.push_back(frame.workMs);
        if (!still.empty()) {
            std::sort(still.begin(), still.end());
            figures.stillFrameMs = still[still.size() / 2];
            figures.stillFrames = static_cast<int>(still.size());
        }
        figures.fixedCore = blurBenchDescribingShare(app.pid(), environment, false);
        figures.morphingCore = blurBenchDescribingShare(app.pid(), environment, true);
        desktop->run(away);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return figures;
}

void BM_AppBlurCostAtScaleOneAndTwo(benchmark::State& state) {
    for (auto _ : state) {
        for (const int scale : {1, 2}) {
            std::string failure;
            const BlurBenchFigures figures = blurBenchRun(scale, failure);
            if (!figures.started) {
                state.SkipWithError(failure.c_str());
                return;
            }
            std::printf("scale %d  %d of %d openings opened, %d frames\n", scale, figures.opened,
                        blurBenchOpenings, figures.openingFrames);
            std::printf(
                "scale %d  longest frame of an opening %3d ms, %d over 16 ms   still frame (median of %d) "
                "%d ms   (held to: every frame at most 16 ms)\n",
                scale, figures.longestOpeningFrameMs, figures.slowOpeningFrames, figures.stillFrames,
                static_cast<int>(figures.stillFrameMs));
            std::printf(
                "scale %d  longest frame of an opening but the one that makes the list %3d ms   (held to: at "
                "most 16 ms)\n",
                scale, figures.longestFadeFrameMs);
            std::printf(
                "scale %d  longest frame of the first opening %3d ms, of the %d later ones %3d ms   (held "
                "to: at most 16 ms)\n",
                scale, figures.longestFirstOpeningFrameMs, blurBenchOpenings - 1,
                figures.longestLaterOpeningFrameMs);
            std::printf("scale %d  longest gap between two frames while an opening moves %3d ms   (held to: "
                        "at most 33 ms)   "
                        "longest interval in an opening's %.1f s, the list at rest included %3d ms\n",
                        scale, figures.longestOpeningGapMs,
                        std::chrono::duration<double>(blurBenchOpening).count(),
                        figures.longestWindowIntervalMs);
            std::printf(
                "scale %d  longest render phase of an opening's frames %3d ms   render phases per opening "
                "%5.1f ms\n",
                scale, figures.longestOpeningRenderMs, figures.openingRenderMs);
            std::printf("scale %d  main thread per opening %6.1f ms of CPU\n", scale,
                        figures.openingMainThreadMs);
            std::printf(
                "scale %d  longest frame of the collapsed bar as the sessions arrive %3d ms   (held to: at "
                "most 16 ms)\n",
                scale, figures.longestArrivalFrameMs);
            std::printf(
                "scale %d  list open, a description changing every second %5.2f %% of a core   the same "
                "description every second %5.2f %%   the morph %+5.2f %%   (held to: at most 3 %%)\n",
                scale, figures.morphingCore, figures.fixedCore, figures.morphingCore - figures.fixedCore);
            std::fflush(stdout);
            const std::string prefix = "scale" + std::to_string(scale) + "_";
            state.counters[prefix + "longest_opening_frame_ms"] = figures.longestOpeningFrameMs;
            state.counters[prefix + "longest_fade_frame_ms"] = figures.longestFadeFrameMs;
            state.counters[prefix + "longest_later_opening_frame_ms"] = figures.longestLaterOpeningFrameMs;
            state.counters[prefix + "still_frame_ms"] = figures.stillFrameMs;
            state.counters[prefix + "longest_opening_gap_ms"] = figures.longestOpeningGapMs;
            state.counters[prefix + "longest_opening_window_interval_ms"] = figures.longestWindowIntervalMs;
            state.counters[prefix + "longest_arrival_frame_ms"] = figures.longestArrivalFrameMs;
            state.counters[prefix + "opening_main_thread_ms"] = figures.openingMainThreadMs;
            state.counters[prefix + "longest_opening_render_ms"] = figures.longestOpeningRenderMs;
            state.counters[prefix + "opening_render_ms"] = figures.openingRenderMs;
            state.counters[prefix + "morphing_core_percent"] = figures.morphingCore;
            state.counters[prefix + "fixed_core_percent"] = figures.fixedCore;
        }
    }
}
BENCHMARK(BM_AppBlurCostAtScaleOneAndTwo)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
