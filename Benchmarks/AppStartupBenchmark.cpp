// The built `vidav`'s start-up on a private Xvfb with a window manager, on a grey desktop. How long it takes
// from its start to the panel's first frame on the screen (the window maps earlier and shows nothing until
// then), against the least Qt Quick program that maps a window, started the same way in the same run (the
// ratio is what to read on a shared machine); and, with the previous run's 200 cards to bring back, how soon
// the hook socket takes a connection, how long the first hook sent at that moment waits for its answer, when
// the window maps and its first frame shows, and how long the panel keeps changing on the screen once it is
// mapped, apart from the launch peek that opens the session list for a moment and closes it again (and how
// long that takes).
#include "AppLaunch.h"
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "ScreenBand.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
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
using StartupClock = std::chrono::steady_clock;

constexpr int startupRuns = 5;
constexpr int savedSessionCount = 200;
/// Longer than the application's three-second heartbeat, so a change it makes is seen.
constexpr auto settleWatch = 4500ms;
/// How long hooks keep coming once the socket takes them: the rest of the launch, the panel's build included.
constexpr auto hookWatch = 2s;
/// The band at the top of the screen the panel hangs in, collapsed.
constexpr std::uint16_t panelBandHeight = 200;
/// The desktop's colour behind the windows: the panel's black shows on it.
constexpr std::uint32_t desktopGrey = 0x808080;

double millisecondsSince(StartupClock::time_point from, StartupClock::time_point to = StartupClock::now()) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    std::erase_if(values, [](double value) { return value < 0; });
    std::ranges::sort(values);
    return values.empty() ? -1 : values[values.size() / 2];
}

/// Polls `search` (an xdotool search) until it finds a visible window or `app` exits; the moment it did.
std::optional<StartupClock::time_point> awaitWindow(const vidav::testing::XvfbDisplay& desktop, pid_t app,
                                                    const std::string& search,
                                                    StartupClock::time_point started) {
    while (app > 0 && StartupClock::now() - started < 60s) {
        const auto found = desktop.run("xdotool search --onlyvisible " + search);
        if (found && !found->empty())
            return StartupClock::now();
        if (::waitpid(app, nullptr, WNOHANG) == app)
            return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

/// Polls the band until it shows anything but the desktop or `app` exits; the moment it did.
std::optional<StartupClock::time_point> awaitFirstFrame(const vidav::benchmarks::ScreenBand& band, pid_t app,
                                                        StartupClock::time_point started) {
    while (app > 0 && StartupClock::now() - started < 60s) {
        if (band.showsMoreThan(desktopGrey))
            return StartupClock::now();
        if (::waitpid(app, nullptr, WNOHANG) == app)
            return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

void endApp(pid_t app) {
    if (app <= 0)
        return;
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
}

pid_t startOnDesktop(const vidav::testing::XvfbDisplay& desktop, const fs::path& home,
                     const std::string& program = vidav::benchmarks::paths::app) {
    return vidav::benchmarks::startApp(home, (home / "hook.sock").string(),
                                       {"DISPLAY=" + desktop.name(), "QT_QPA_PLATFORM=xcb"}, program);
}

/// Milliseconds from starting `program` until `search` finds a visible window; -1 when it never shows within
/// a minute. The program is ended either way.
double millisecondsToWindow(const vidav::testing::XvfbDisplay& desktop, const fs::path& home,
                            const std::string& program, const std::string& search) {
    const auto started = StartupClock::now();
    const pid_t pid = startOnDesktop(desktop, home, program);
    const auto shown = awaitWindow(desktop, pid, search, started);
    endApp(pid);
    return shown ? millisecondsSince(started, *shown) : -1;
}

/// Milliseconds from starting the application until its panel's first frame shows in `band`; -1 when none
/// shows within a minute. The application is ended either way.
double millisecondsToFirstFrame(const vidav::testing::XvfbDisplay& desktop,
                                const vidav::benchmarks::ScreenBand& band, const fs::path& home,
                                const std::string& program = vidav::benchmarks::paths::app) {
    // A window the run before left is gone from the band first: the server takes down a killed client's
    // windows a moment after its end, and one still there would count as this start's frame.
    const auto cleared = StartupClock::now();
    while (band.showsMoreThan(desktopGrey) && StartupClock::now() - cleared < 10s)
        std::this_thread::sleep_for(2ms);
    const auto started = StartupClock::now();
    const pid_t pid = startOnDesktop(desktop, home, program);
    const auto drawn = awaitFirstFrame(band, pid, started);
    endApp(pid);
    return drawn ? millisecondsSince(started, *drawn) : -1;
}

/// The previous run's sessions file: `count` idle cards over twenty projects, their processes gone.
void writeSavedSessions(const fs::path& home, int count) {
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    vidav::JSONValue records = vidav::JSONValue::array();
    for (int index = 0; index < count; ++index) {
        vidav::PersistedSession record;
        record.sessionId = "saved-" + std::to_string(index);
        record.source = "claude";
        record.cwd = "/home/dev/project-" + std::to_string(index % 20);
        record.startTime = now - 1h;
        record.lastActivity = now - 2min;
        record.lastUserPrompt = "carry on with step " + std::to_string(index);
        records.push_back(record.toJSON());
    }
    fs::create_directories(home / ".vidav");
    std::ofstream(home / ".vidav" / vidav::SessionPersistence::fileName) << records.dump();
}

struct HookTimes {
    /// From the start to the first connection the socket took.
    double socketMs = -1;
    /// From that connection to the end of its answer.
    double firstAnswerMs = -1;
    /// The longest any hook waited for its answer in `hookWatch` from the first connection.
    double worstAnswerMs = -1;
};

/// One hook as the bridge sends it (write, half-close, read to the end): the milliseconds to its answer, or
/// absent when the socket took no connection. -1 when the connection ended without an answer.
std::optional<double> sendHook(const sockaddr_un& address, const std::string& payload) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const auto connected = StartupClock::now();
    (void)!::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::size_t replied = 0;
    char buffer[256];
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        replied += static_cast<std::size_t>(got);
    ::close(fd);
    return replied > 0 ? millisecondsSince(connected) : -1;
}

/// Sends `payload` to `path` the moment the socket takes a connection, and again after each answer for
/// `hookWatch`, as agents that keep working while the application starts; -1s when it exits first.
HookTimes probeHooks(const std::string& path, const std::string& payload, pid_t app,
                     StartupClock::time_point started) {
    HookTimes times;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::optional<StartupClock::time_point> opened;
    while (StartupClock::now() - started < 60s && ::kill(app, 0) == 0) {
        const auto sent = StartupClock::now();
        const auto answered = sendHook(address, payload);
        if (!answered) {
            if (opened)
                break;
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (!opened) {
            opened = sent;
            times.socketMs = millisecondsSince(started, sent);
            times.firstAnswerMs = *answered;
        }
        if (*answered < 0)
            break;
        times.worstAnswerMs = std::max(times.worstAnswerMs, *answered);
        if (StartupClock::now() - *opened > hookWatch)
            break;
        std::this_thread::sleep_for(5ms);
    }
    return times;
}

/// How the band changed after the map.
struct SettleTimes {
    /// From the map to the band's last change apart from the launch peek's: when the panel's own look
    /// settled.
    double settleMs = -1;
    /// From the map to the end of the launch peek, its closing animation included; -1 when none was seen.
    double peekEndMs = -1;
    /// From the map to the band's last change of any kind, the peek's included.
    double lastChangeMs = -1;
    /// From the map to the first look that shows anything but the desktop: the panel's first frame.
    double firstFrameMs = -1;
};

/// One look at the band: when, a digest of its pixels, and the lowest row the panel draws on.
struct BandFrame {
    StartupClock::time_point at;
    std::size_t digest = 0;
    int drawnBottom = -1;
};

BandFrame frameOf(const std::string& pixels, std::uint16_t width, StartupClock::time_point at) {
    return {at, std::hash<std::string>{}(pixels), vidav::benchmarks::lowestDrawnRow(pixels, width)};
}

/// Watches the band for `settleWatch` after `mapped`. The launch peek opens the session list for a moment
/// and closes it again, as the application is asked to: its changes are told apart, and every other change
/// counts against the settling.
SettleTimes millisecondsToSettle(const vidav::benchmarks::ScreenBand& band, StartupClock::time_point mapped) {
    std::vector<BandFrame> frames;
    std::string previous;
    while (StartupClock::now() - mapped < settleWatch) {
        const auto at = StartupClock::now();
        std::string pixels = band.pixels();
        // Most looks repeat the one before: comparing costs less than a digest and the scan.
        if (!frames.empty() && pixels == previous) {
            frames.push_back({at, frames.back().digest, frames.back().drawnBottom});
        } else {
            frames.push_back(frameOf(pixels, band.width(), at));
            previous = std::move(pixels);
        }
        std::this_thread::sleep_for(10ms);
    }
    SettleTimes times;
    if (frames.empty())
        return times;
    if (const auto drawn =
            std::ranges::find_if(frames, [](const BandFrame& frame) { return frame.drawnBottom >= 0; });
        drawn != frames.end())
        times.firstFrameMs = millisecondsSince(mapped, drawn->at);
    // The panel's settled look is the last one. The peek leaves it and comes back to it: it begins after the
    // band last showed that look before the panel reached below it (the list's head grows in place first)
    // and ends once the band shows it again, the closing animation over. A panel that changed while the
    // list was open never showed that look before, and all its changes count.
    const std::size_t settledLook = frames.back().digest;
    const int collapsedBottom = frames.back().drawnBottom;
    const auto showsSettledLook = [&](const BandFrame& frame) { return frame.digest == settledLook; };
    const auto reachesBelow = [&](const BandFrame& frame) { return frame.drawnBottom > collapsedBottom + 2; };
    const auto firstSettled = std::ranges::find_if(frames, showsSettledLook);
    const auto firstPeek = std::find_if(firstSettled, frames.end(), reachesBelow);
    std::optional<StartupClock::time_point> peekStart;
    std::optional<StartupClock::time_point> peekEnd;
    if (firstPeek != frames.end()) {
        peekStart =
            std::ranges::find_if(std::make_reverse_iterator(firstPeek), frames.rend(), showsSettledLook)->at;
        peekEnd = std::find_if(firstPeek, frames.end(), showsSettledLook)->at;
        times.peekEndMs = millisecondsSince(mapped, *peekEnd);
    }
    times.settleMs = 0;
    times.lastChangeMs = 0;
    for (std::size_t index = 1; index < frames.size(); ++index) {
        if (frames[index].digest == frames[index - 1].digest)
            continue;
        const double at = millisecondsSince(mapped, frames[index].at);
        times.lastChangeMs = at;
        if (!peekStart || frames[index].at <= *peekStart || frames[index].at > *peekEnd)
            times.settleMs = at;
    }
    return times;
}

/// A folder under /tmp for the runs' homes, removed with this.
class RunFolder {
public:
    bool made() const { return !folder_.path().empty(); }
    /// A fresh home for run `run`.
    fs::path home(const std::string& name, int run) const {
        const fs::path home = folder_.path() / (name + std::to_string(run));
        fs::create_directories(home);
        return home;
    }

private:
    vidav::benchmarks::TemporaryFolder folder_{"vidav-startup"};
};

/// Starts the desktop the runs share; false, with the benchmark skipped, when it, a program or the runs'
/// folder is missing.
bool startDesktop(benchmark::State& state, std::optional<vidav::testing::XvfbDisplay>& desktop,
                  const RunFolder& folder) {
    if (!folder.made()) {
        state.SkipWithError("no temporary folder");
        return false;
    }
    if (std::string_view(vidav::benchmarks::paths::app).empty() ||
        std::string_view(vidav::benchmarks::paths::minimalQuickWindow).empty()) {
        state.SkipWithError("the application or the minimal window was not built");
        return false;
    }
    try {
        desktop.emplace(
            vidav::testing::XvfbDisplay::Options{.width = 1280, .height = 800, .windowManager = true});
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return false;
    }
    return true;
}

/// Given VIDAV_BUILD_BEFORE (a `vidav` built from an older tree), that build starts in turn with this one and
/// the minimal window, each in a fresh home, so the two builds' ratios come from the same run.
void BM_AppStartupAgainstAMinimalQuickWindow(benchmark::State& state) {
    const RunFolder folder;
    std::optional<vidav::testing::XvfbDisplay> desktop;
    if (!startDesktop(state, desktop, folder))
        return;
    const vidav::benchmarks::ScreenBand band(desktop->name(), panelBandHeight);
    band.paintDesktop(desktopGrey);
    const char* beforeProgram = std::getenv("VIDAV_BUILD_BEFORE");
    const bool withBefore = beforeProgram != nullptr && *beforeProgram != '\0';
    std::vector<double> application;
    std::vector<double> minimal;
    std::vector<double> before;
    for (auto _ : state) {
        for (int run = 0; run < startupRuns; ++run) {
            // A fresh home each time: a first start, as a new user has it.
            const fs::path home = folder.home("run", run);
            minimal.push_back(millisecondsToWindow(*desktop, home,
                                                   vidav::benchmarks::paths::minimalQuickWindow,
                                                   "--name '^vidav-minimal-quick-window$'"));
            application.push_back(millisecondsToFirstFrame(*desktop, band, home));
            if (withBefore)
                before.push_back(
                    millisecondsToFirstFrame(*desktop, band, folder.home("before", run), beforeProgram));
        }
    }
    const double applicationMedian = median(application);
    const double minimalMedian = median(minimal);
    state.counters["app_ms"] = applicationMedian;
    state.counters["minimal_ms"] = minimalMedian;
    state.counters["ratio"] = minimalMedian > 0 ? applicationMedian / minimalMedian : -1;
    if (withBefore) {
        const double beforeMedian = median(before);
        state.counters["before_ms"] = beforeMedian;
        state.counters["before_ratio"] = minimalMedian > 0 ? beforeMedian / minimalMedian : -1;
    }
    std::printf(
        "start to first frame, median of %d: this build %.0f ms, minimal window %.0f ms: %.2fx (held to "
        "1.3x)",
        startupRuns, applicationMedian, minimalMedian,
        minimalMedian > 0 ? applicationMedian / minimalMedian : -1.0);
    if (withBefore)
        std::printf("; build before %.0f ms: %.2fx", median(before),
                    minimalMedian > 0 ? median(before) / minimalMedian : -1.0);
    std::printf("\n");
    std::fflush(stdout);
}
BENCHMARK(BM_AppStartupAgainstAMinimalQuickWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AppStartupWithSavedSessions(benchmark::State& state) {
    const RunFolder folder;
    std::optional<vidav::testing::XvfbDisplay> desktop;
    if (!startDesktop(state, desktop, folder))
        return;
    const vidav::benchmarks::ScreenBand band(desktop->name(), panelBandHeight);
    band.paintDesktop(desktopGrey);
    const std::string payload = vidav::benchmarks::claudeBashTurnPayload("01-SessionStart.json");
    std::vector<double> socket;
    std::vector<double> firstAnswer;
    std::vector<double> worstAnswer;
    std::vector<double> mapped;
    std::vector<double> firstFrame;
    std::vector<double> settled;
    std::vector<double> peekEnded;
    std::vector<double> lastChange;
    std::vector<double> minimal;
    for (auto _ : state) {
        for (int run = 0; run < startupRuns; ++run) {
            const fs::path home = folder.home("saved", run);
            writeSavedSessions(home, savedSessionCount);
            minimal.push_back(millisecondsToWindow(*desktop, home,
                                                   vidav::benchmarks::paths::minimalQuickWindow,
                                                   "--name '^vidav-minimal-quick-window$'"));
            const auto started = StartupClock::now();
            const pid_t app = startOnDesktop(*desktop, home);
            HookTimes hooks;
            std::thread client(
                [&] { hooks = probeHooks((home / "hook.sock").string(), payload, app, started); });
            const auto shown = awaitWindow(*desktop, app, "--class '^vidav$'", started);
            if (shown) {
                mapped.push_back(millisecondsSince(started, *shown));
                const SettleTimes settle = millisecondsToSettle(band, *shown);
                if (settle.firstFrameMs >= 0)
                    firstFrame.push_back(mapped.back() + settle.firstFrameMs);
                settled.push_back(settle.settleMs);
                peekEnded.push_back(settle.peekEndMs);
                lastChange.push_back(settle.lastChangeMs);
            }
            client.join();
            socket.push_back(hooks.socketMs);
            firstAnswer.push_back(hooks.firstAnswerMs);
            worstAnswer.push_back(hooks.worstAnswerMs);
            endApp(app);
        }
    }
    state.counters["socket_ms"] = median(socket);
    state.counters["first_answer_ms"] = median(firstAnswer);
    state.counters["worst_answer_ms"] = median(worstAnswer);
    state.counters["map_ms"] = median(mapped);
    state.counters["first_frame_ms"] = median(firstFrame);
    state.counters["first_frame_ratio"] = median(minimal) > 0 ? median(firstFrame) / median(minimal) : -1;
    state.counters["minimal_ms"] = median(minimal);
    state.counters["map_ratio"] = median(minimal) > 0 ? median(mapped) / median(minimal) : -1;
    state.counters["settle_ms"] = median(settled);
    state.counters["peek_end_ms"] = median(peekEnded);
    state.counters["last_change_ms"] = median(lastChange);
}
BENCHMARK(BM_AppStartupWithSavedSessions)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
