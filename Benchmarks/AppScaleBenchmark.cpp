// What the number of cards costs the running application: the built `vidav` under a home and socket of its
// own, given 10, 1,000 and 5,000 sessions by SessionStart through its socket from a direct client, every card
// naming this process as the bridge's payload names the agent's, and headless 20,000 as well. Each figure is
// printed on one line beside its yardstick from the same run and their ratio:
//   - the time to take the cards in, beside a trivial socket server taking the same requests, and per card
//     beside the same at 10 cards (taking cards in costs each card its own work: 20,000 take at most five
//     times as long as 5,000);
//   - the main thread's CPU per plain event (a tool starting or ending, 20 a second, round robin over the
//     cards, read from /proc/<pid>/task/<pid>/stat), beside the same at 10 cards;
//   - the main thread's and the whole process's CPU at rest, headless with the panel collapsed, and on a
//     private Xvfb collapsed and with the session list open (the pointer resting on the notch), beside a
//     minimal Qt Quick window at rest on the same platform, once the cards' save has landed;
//   - the time from the pointer's arrival on the notch to the list's rows under it, past the hover's own
//     half-second wait, beside the same at 10 cards, and the resident memory with the list open, beside the
//     minimal window's on the same display;
//   - resident memory and open descriptors, beside the minimal window's;
//   - the threads at rest on Xvfb with the panel collapsed, by name, beside the goal of 10;
//   - the time from SIGTERM to the exit with events still being sent, beside the same at 10 cards, and
//     whether the sessions file is whole JSON afterwards.
// Every wait is capped: a figure past its cap is printed as "over N s". The last lines are the figures the
// application is held to, each with its bound.
//
// A second benchmark keeps to the main thread's CPU per plain event alone, with the same work per event at
// every count, so that what the number of cards adds to one event is all its ratio shows. A third sends
// 1,000 SessionStarts the moment the socket appears, ten times at a returning user's launch and ten at a
// first launch, on a private Xvfb with a window manager, beside the trivial server, the minimal window and
// the same launch with 10 cards.
#include "AppLaunch.h"
#include "BenchmarkPaths.h"
#include "BenchmarkProbes.h"
#include "BridgeProcess.h"
#include "ScreenBand.h"
#include "Vidav/Panel/NotchHoverMachine.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vidav::benchmarks {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ScaleClock = std::chrono::steady_clock;

constexpr std::size_t scaleYardstickCards = 10;
/// The most cards the headless figures are taken at; the display's stop at 5,000.
constexpr std::size_t scaleMostHeadlessCards = 20000;
constexpr auto scaleIntakeLimit = 90s;
constexpr auto scaleIdleWindow = 10s;
/// The interval the resting mascots of the open list tick at.
constexpr int scaleRestingTickMs = 120;
constexpr std::size_t scaleEventsPerSecond = 20;
constexpr auto scaleEventWindow = 10s;
constexpr auto scaleQuitLimit = 30s;
/// How long the main thread may keep working after the cards are in before the rest is measured anyway.
constexpr auto scaleSettleLimit = 20s;
constexpr auto scaleListOpenLimit = 30s;
/// The most threads the application may keep at rest.
constexpr std::size_t scaleThreadsGoal = 10;
/// Deep enough to hold the session list's first rows under the notch.
constexpr std::uint16_t scaleBandHeight = 400;

double scaleSecondsSince(ScaleClock::time_point from) {
    return std::chrono::duration<double>(ScaleClock::now() - from).count();
}

std::string scaleSessionStart(std::size_t index, const fs::path& home) {
    const std::string id = "scale-card-" + std::to_string(index);
    return R"({"hook_event_name":"SessionStart","session_id":")" + id + R"(","cwd":"/work/project-)" +
           std::to_string(index % 7) + R"(","source":"startup","transcript_path":")" +
           (home / "transcripts" / (id + ".jsonl")).string() + R"(","_ppid":)" + std::to_string(::getpid()) +
           "}";
}

/// Event `k` of a round robin over `cards`: a tool starts on each card, then ends on each, and so on.
std::string scaleToolEvent(std::size_t k, std::size_t cards, std::string_view prefix) {
    const std::size_t card = k % cards;
    const bool starts = (k / cards) % 2 == 0;
    return R"({"hook_event_name":")" + std::string(starts ? "PreToolUse" : "PostToolUse") +
           R"(","session_id":"scale-card-)" + std::to_string(card) + R"(","cwd":"/work/project-)" +
           std::to_string(card % 7) + R"(","tool_name":"Bash","tool_use_id":")" + std::string(prefix) +
           std::to_string(k / cards) + R"(","tool_input":{"command":"ls"},"_ppid":)" +
           std::to_string(::getpid()) + "}";
}

struct ScaleIntake {
    double seconds = 0;
    std::size_t taken = 0;
    bool complete = false;
};

/// The SessionStarts of `cards` cards one after another, each waiting for its answer, for at most
/// scaleIntakeLimit.
ScaleIntake sendSessionStarts(const std::string& socketPath, std::size_t cards, const fs::path& home) {
    ScaleIntake intake;
    const auto started = ScaleClock::now();
    for (; intake.taken < cards; ++intake.taken) {
        if (ScaleClock::now() - started > scaleIntakeLimit ||
            !sendHookRequest(socketPath, scaleSessionStart(intake.taken, home)))
            break;
    }
    intake.seconds = scaleSecondsSince(started);
    intake.complete = intake.taken == cards;
    return intake;
}

struct CoreShare {
    double mainPercent = 0;
    double allPercent = 0;
};

/// The time the scheduler ran the task whose schedstat file is `path`, in seconds, to the nanosecond; none
/// when the kernel keeps no such file.
std::optional<double> scheduledSeconds(const fs::path& path) {
    std::ifstream in(path);
    unsigned long long nanoseconds = 0;
    if (!(in >> nanoseconds))
        return std::nullopt;
    return static_cast<double>(nanoseconds) / 1e9;
}

/// The CPU time of each of `pid`'s threads now, by thread id, to the nanosecond where the kernel keeps
/// schedstat: the clock ticks of /proc/<pid>/stat count a resting process's 0.3 % of a core over 30 s in ten
/// ticks or so, too coarse to tell two builds apart. Empty where there is no schedstat.
std::map<std::string, double> threadCpuSeconds(pid_t pid) {
    std::map<std::string, double> threads;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end; !error && it != end;
         it.increment(error))
        if (const auto seconds = scheduledSeconds(it->path() / "schedstat"))
            threads.emplace(it->path().filename().string(), *seconds);
    return threads;
}

/// The share of one core `pid`'s main thread and all its threads used over the next `window`, in percent: by
/// each thread's time where the kernel keeps it (a thread that comes counts whole, one that goes, such as
/// an idle pool thread, counts until the last reading that saw it), else by the process's clock ticks.
CoreShare coreShareOver(pid_t pid, std::chrono::seconds window) {
    const std::map<std::string, double> before = threadCpuSeconds(pid);
    const double mainTicks = mainThreadCpuSeconds(pid);
    const double allTicks = processCpuSeconds(pid);
    const auto started = ScaleClock::now();
    std::this_thread::sleep_for(window);
    const double seconds = scaleSecondsSince(started);
    const std::map<std::string, double> after = threadCpuSeconds(pid);
    const std::string mainId = std::to_string(pid);
    if (before.contains(mainId) && after.contains(mainId)) {
        double all = 0;
        for (const auto& [id, time] : after) {
            const auto earlier = before.find(id);
            all += time - (earlier == before.end() ? 0 : earlier->second);
        }
        return {100 * (after.at(mainId) - before.at(mainId)) / seconds, 100 * all / seconds};
    }
    return {100 * (mainThreadCpuSeconds(pid) - mainTicks) / seconds,
            100 * (processCpuSeconds(pid) - allTicks) / seconds};
}

/// Waits until `pid`'s main thread rests (under 2 % of a core over half a second), for at most
/// scaleSettleLimit; whether it did.
bool settle(pid_t pid) {
    const auto started = ScaleClock::now();
    while (ScaleClock::now() - started < scaleSettleLimit) {
        const double before = mainThreadCpuSeconds(pid);
        std::this_thread::sleep_for(500ms);
        if (mainThreadCpuSeconds(pid) - before < 0.01)
            return true;
    }
    return false;
}

/// A program started under a home of its own, killed at the end unless it was quit.
class ScaleProcess {
public:
    ScaleProcess(const fs::path& home, const std::string& socketPath, const std::vector<std::string>& extra,
                 const std::string& program)
        : pid_(startApp(home, socketPath, extra, program)) {}
    ~ScaleProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ScaleProcess(const ScaleProcess&) = delete;
    ScaleProcess& operator=(const ScaleProcess&) = delete;

    pid_t pid() const { return pid_; }

    /// Waits until the socket answers a plain event, for at most a minute.
    bool awaitAnswers(const std::string& socketPath) const {
        const auto started = ScaleClock::now();
        while (!sendHookRequest(socketPath, R"({"hook_event_name":"Stop","session_id":"scale-probe"})")) {
            if (pid_ <= 0 || ScaleClock::now() - started > 60s || ::waitpid(pid_, nullptr, WNOHANG) == pid_)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    /// Sends SIGTERM and waits for the exit for at most scaleQuitLimit: the seconds it took, or absent.
    std::optional<double> quit() {
        const auto signalled = ScaleClock::now();
        ::kill(pid_, SIGTERM);
        while (::waitpid(pid_, nullptr, WNOHANG) != pid_) {
            if (ScaleClock::now() - signalled > scaleQuitLimit)
                return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
        pid_ = -1;
        return scaleSecondsSince(signalled);
    }

private:
    pid_t pid_ = -1;
};

/// Whether a start is the user's first, which shows the first-run window.
enum class ScaleLaunch { returning, first };

/// A home of its own for one start, with the socket path inside it. Unless it is the first launch, its
/// settings say the first-run and what's-new windows were seen, as for anyone who has cards to bring: on a
/// display the first-run window stands under the notch, in the band the list is looked for in.
class ScaleHome : public TemporaryFolder {
public:
    explicit ScaleHome(ScaleLaunch launch = ScaleLaunch::returning) : TemporaryFolder("vidav-scale") {
        if (path().empty() || launch == ScaleLaunch::first)
            return;
        std::error_code ignored;
        fs::create_directories(path() / ".config/vidav", ignored);
        std::ofstream(path() / ".config/vidav/settings.json")
            << R"({"onboarding_v11_seen": true, "whats_new_settled_version": "9999.0"})";
    }
    std::string socket() const { return (path() / "hook.sock").string(); }
};

/// Keeps sending plain events from four clients, as agents still working do, until it goes.
class EventFlood {
public:
    EventFlood(std::string socketPath, std::size_t cards) {
        for (std::size_t client = 0; client < 4; ++client)
            threads_.emplace_back([this, socketPath, cards, client] {
                for (std::size_t k = client; !stopping_; k += 4)
                    if (!sendHookRequest(socketPath, scaleToolEvent(k, cards, "flood-")))
                        return;
            });
    }
    ~EventFlood() {
        stopping_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }
    EventFlood(const EventFlood&) = delete;
    EventFlood& operator=(const EventFlood&) = delete;

private:
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

/// What the sessions file holds after the quit: its records, or absent when it is missing or not whole JSON.
std::optional<std::size_t> savedRecords(const fs::path& home) {
    std::ifstream in(home / ".vidav" / std::string(SessionPersistence::fileName), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto parsed = parseJSON(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    return parsed->size();
}

/// Waits until the sessions file holds `cards` records, for at most scaleSettleLimit. The save that follows
/// the intake (two seconds after the last card) is the intake's work, not rest: the rest is measured after
/// it.
void awaitSaved(const fs::path& home, std::size_t cards) {
    const auto started = ScaleClock::now();
    while (ScaleClock::now() - started < scaleSettleLimit && savedRecords(home).value_or(0) < cards)
        std::this_thread::sleep_for(200ms);
}

struct HeadlessFigures {
    ScaleIntake intake;
    double trivialIntakeSeconds = 0;
    CoreShare idle;
    ProcessFootprint footprint;
    double mainSecondsPerEvent = 0;
    std::optional<double> quitSeconds;
    std::optional<std::size_t> savedRecords;
};

/// The trivial server's time to take the same requests from the same client.
double trivialIntakeSeconds(std::size_t cards, const fs::path& home) {
    AnsweringServer server;
    const auto started = ScaleClock::now();
    for (std::size_t index = 0; index < cards; ++index)
        sendHookRequest(server.path(), scaleSessionStart(index, home));
    return scaleSecondsSince(started);
}

/// The headless application with `cards` cards: intake, rest, footprint, plain events, quit.
std::optional<HeadlessFigures> measureHeadless(std::size_t cards) {
    const ScaleHome home;
    if (home.path().empty())
        return std::nullopt;
    HeadlessFigures figures;
    figures.trivialIntakeSeconds = trivialIntakeSeconds(cards, home.path());
    ScaleProcess app(home.path(), home.socket(), {"QT_QPA_PLATFORM=offscreen"}, paths::app);
    if (!app.awaitAnswers(home.socket()))
        return std::nullopt;
    // Start-up work (the hook install, the first scans) is over by then.
    std::this_thread::sleep_for(3s);
    figures.intake = sendSessionStarts(home.socket(), cards, home.path());
    awaitSaved(home.path(), cards);
    settle(app.pid());
    figures.footprint = footprintOf(app.pid());
    figures.idle = coreShareOver(app.pid(), scaleIdleWindow);
    // The cards it took; the events go round them.
    const std::size_t taken = std::max<std::size_t>(figures.intake.taken, 1);

    const std::size_t events = scaleEventsPerSecond * static_cast<std::size_t>(scaleEventWindow.count());
    const double mainBefore = mainThreadCpuSeconds(app.pid());
    const auto started = ScaleClock::now();
    for (std::size_t k = 0; k < events; ++k) {
        std::this_thread::sleep_until(started + k * 1000ms / scaleEventsPerSecond);
        sendHookRequest(home.socket(), scaleToolEvent(k, taken, "use-"));
    }
    // The last events' turns, the panel's among them.
    std::this_thread::sleep_for(1s);
    figures.mainSecondsPerEvent =
        (mainThreadCpuSeconds(app.pid()) - mainBefore) / static_cast<double>(events);

    {
        const EventFlood flood(home.socket(), taken);
        std::this_thread::sleep_for(500ms);
        figures.quitSeconds = app.quit();
    }
    figures.savedRecords = savedRecords(home.path());
    return figures;
}

struct DisplayFigures {
    CoreShare collapsed;
    CoreShare listOpen;
    /// From the pointer's arrival on the notch to the list's rows under it; absent when they never came.
    std::optional<double> listOpenSeconds;
    /// The same from the end of the hover's own wait before it opens the list.
    std::optional<double> listOpenAfterWait() const {
        if (!listOpenSeconds)
            return std::nullopt;
        return *listOpenSeconds - std::chrono::duration<double>(NotchHoverMachine::expandDelay).count();
    }
    /// With the list open and at rest.
    ProcessFootprint listOpenFootprint;
    /// At rest collapsed again once the list has been open (asked for), where the list's rows stay made out
    /// of sight.
    CoreShare collapsedAfterList;
    ProcessFootprint collapsedAfterListFootprint;
    /// The threads' names at rest with the panel collapsed: the more of two readings, one on each side of the
    /// rest's measure, so that a thread that comes and goes while nothing happens is counted.
    std::vector<std::string> threadsAtRest;
};

/// The application with `cards` cards on `desktop`: at rest collapsed, then with the pointer resting on
/// the notch, which opens the session list.
std::optional<DisplayFigures> measureOnDisplay(std::size_t cards, const testing::XvfbDisplay& desktop,
                                               const std::string& program = paths::app,
                                               std::chrono::seconds window = scaleIdleWindow,
                                               bool closesAgain = false) {
    const ScaleHome home;
    if (home.path().empty())
        return std::nullopt;
    desktop.run("xdotool mousemove 0 700");
    ScaleProcess app(home.path(), home.socket(), {"DISPLAY=" + desktop.name(), "QT_QPA_PLATFORM=xcb"},
                     program);
    if (!app.awaitAnswers(home.socket()))
        return std::nullopt;
    // Past the launch peek, which opens the list for a moment and closes it again.
    std::this_thread::sleep_for(8s);
    sendSessionStarts(home.socket(), cards, home.path());
    awaitSaved(home.path(), cards);
    settle(app.pid());
    DisplayFigures figures;
    const ScreenBand band(desktop.name(), scaleBandHeight);
    const int collapsedBottom = lowestDrawnRow(band.pixels(), band.width());
    figures.threadsAtRest = threadNamesOf(app.pid());
    figures.collapsed = coreShareOver(app.pid(), window);
    if (auto after = threadNamesOf(app.pid()); after.size() > figures.threadsAtRest.size())
        figures.threadsAtRest = std::move(after);
    desktop.run("xdotool mousemove " + std::to_string(band.width() / 2) + " 4");
    const auto hovered = ScaleClock::now();
    while (ScaleClock::now() - hovered < scaleListOpenLimit && !figures.listOpenSeconds) {
        std::this_thread::sleep_for(10ms);
        if (lowestDrawnRow(band.pixels(), band.width()) > collapsedBottom + 40)
            figures.listOpenSeconds = scaleSecondsSince(hovered);
    }
    // The opening animation ends; what follows is the list at rest.
    std::this_thread::sleep_for(2s);
    settle(app.pid());
    figures.listOpenFootprint = footprintOf(app.pid());
    figures.listOpen = coreShareOver(app.pid(), window);
    desktop.run("xdotool mousemove 0 700");
    if (closesAgain) {
        // The closing animation ends; what follows is the panel at rest over the list it drew.
        std::this_thread::sleep_for(2s);
        settle(app.pid());
        figures.collapsedAfterListFootprint = footprintOf(app.pid());
        figures.collapsedAfterList = coreShareOver(app.pid(), window);
    }
    return figures;
}

struct MinimalWindowFigures {
    CoreShare idle;
    ProcessFootprint footprint;
};

/// The minimal Qt Quick window at rest with `extra` in its environment (its platform, its display).
std::optional<MinimalWindowFigures> measureMinimalWindow(const std::vector<std::string>& extra) {
    const ScaleHome home;
    if (home.path().empty())
        return std::nullopt;
    const ScaleProcess window(home.path(), home.socket(), extra, paths::minimalQuickWindow);
    if (window.pid() <= 0)
        return std::nullopt;
    std::this_thread::sleep_for(3s);
    MinimalWindowFigures figures;
    figures.footprint = footprintOf(window.pid());
    figures.idle = coreShareOver(window.pid(), scaleIdleWindow);
    return figures;
}

std::string ratioText(double figure, double yardstick) {
    if (yardstick <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", figure / yardstick);
    return text;
}

std::string secondsText(bool within, double seconds, std::chrono::seconds limit) {
    if (!within)
        return "over " + std::to_string(limit.count()) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string secondsText(const std::optional<double>& seconds, std::chrono::seconds limit) {
    return secondsText(seconds.has_value(), seconds.value_or(0), limit);
}

/// `names` as "name xcount, ...", in their order.
std::string threadList(const std::vector<std::string>& names) {
    std::string list;
    for (auto from = names.begin(); from != names.end();) {
        const auto to =
            std::find_if(from, names.end(), [&](const std::string& name) { return name != *from; });
        list += (list.empty() ? "" : ", ") + *from;
        if (to - from > 1)
            list += " x" + std::to_string(to - from);
        from = to;
    }
    return list;
}

void printShare(std::size_t cards, const char* what, const CoreShare& share, const CoreShare& yardstick) {
    std::printf(
        "cards %5zu  %-26s main %6.2f %%  all %6.2f %%   minimal window main %5.2f %%  all %5.2f %%   "
        "ratio main %s  all %s\n",
        cards, what, share.mainPercent, share.allPercent, yardstick.mainPercent, yardstick.allPercent,
        ratioText(share.mainPercent, yardstick.mainPercent).c_str(),
        ratioText(share.allPercent, yardstick.allPercent).c_str());
}

/// A private display with a window manager for the application and the minimal window; none, and the
/// benchmark skipped, when either was not built or the display does not start.
std::optional<testing::XvfbDisplay> scaleDesktop(benchmark::State& state) {
    if (std::string_view(paths::app).empty() || std::string_view(paths::minimalQuickWindow).empty()) {
        state.SkipWithError("the application or the minimal window was not built");
        return std::nullopt;
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return std::optional<testing::XvfbDisplay>(
            std::in_place,
            testing::XvfbDisplay::Options{.width = 1280, .height = 800, .windowManager = true});
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return std::nullopt;
    }
}

void BM_AppAtScaleBesideItsYardsticks(benchmark::State& state) {
    std::optional<testing::XvfbDisplay> desktop = scaleDesktop(state);
    if (!desktop)
        return;
    for (auto _ : state) {
        const auto minimalHeadless = measureMinimalWindow({"QT_QPA_PLATFORM=offscreen"});
        const auto minimalOnDisplay =
            measureMinimalWindow({"DISPLAY=" + desktop->name(), "QT_QPA_PLATFORM=xcb"});
        // The floor under the figures at rest: the open list's resting mascots tick at this interval.
        std::vector<std::string> ticking = minimalWindowLikeTheApplication(scaleRestingTickMs);
        ticking.insert(ticking.end(), {"DISPLAY=" + desktop->name(), "QT_QPA_PLATFORM=xcb"});
        const auto minimalTicking = measureMinimalWindow(ticking);
        if (!minimalHeadless || !minimalOnDisplay || !minimalTicking) {
            state.SkipWithError("the minimal window did not start");
            return;
        }
        std::map<std::size_t, HeadlessFigures> headless;
        std::map<std::size_t, DisplayFigures> onDisplay;
        for (const std::size_t cards :
             {scaleYardstickCards, std::size_t{1000}, std::size_t{5000}, scaleMostHeadlessCards}) {
            const auto figures = measureHeadless(cards);
            if (!figures) {
                state.SkipWithError("the application did not start answering");
                return;
            }
            headless[cards] = *figures;
            const HeadlessFigures& base = headless.at(scaleYardstickCards);
            std::printf(
                "cards %5zu  %-26s %10s          trivial server %8.3f s   ratio %s%s\n", cards, "intake",
                secondsText(figures->intake.complete, figures->intake.seconds, scaleIntakeLimit).c_str(),
                figures->trivialIntakeSeconds,
                ratioText(figures->intake.seconds, figures->trivialIntakeSeconds).c_str(),
                figures->intake.complete
                    ? ""
                    : ("  (" + std::to_string(figures->intake.taken) + " taken)").c_str());
            std::printf("cards %5zu  %-26s %10.1f us         at 10 cards %8.1f us   ratio %s\n", cards,
                        "intake per card", figures->intake.seconds * 1e6 / static_cast<double>(cards),
                        base.intake.seconds * 1e6 / static_cast<double>(scaleYardstickCards),
                        ratioText(figures->intake.seconds / static_cast<double>(cards),
                                  base.intake.seconds / static_cast<double>(scaleYardstickCards))
                            .c_str());
            std::printf("cards %5zu  %-26s %10.2f ms         at 10 cards %8.2f ms   ratio %s\n", cards,
                        "main-thread CPU per event", figures->mainSecondsPerEvent * 1e3,
                        base.mainSecondsPerEvent * 1e3,
                        ratioText(figures->mainSecondsPerEvent, base.mainSecondsPerEvent).c_str());
            printShare(cards, "idle headless, collapsed", figures->idle, minimalHeadless->idle);
            const std::string count = std::to_string(cards);
            if (cards == scaleMostHeadlessCards) {
                // The display's figures stop at 5,000 cards, the most the panel is held to; the headless
                // ones go on to show that taking cards in and the events cost no more per card with more.
                std::printf("cards %5zu  %-26s %10.1f MiB        minimal window %6.1f MiB   ratio %s\n",
                            cards, "RSS", figures->footprint.rssMiB, minimalHeadless->footprint.rssMiB,
                            ratioText(figures->footprint.rssMiB, minimalHeadless->footprint.rssMiB).c_str());
                std::fflush(stdout);
                state.counters["intake_s_" + count] = figures->intake.seconds;
                state.counters["event_main_ms_" + count] = figures->mainSecondsPerEvent * 1e3;
                state.counters["idle_main_pct_" + count] = figures->idle.mainPercent;
                continue;
            }
            const auto shown = measureOnDisplay(cards, *desktop);
            if (!shown) {
                state.SkipWithError("the application did not start answering");
                return;
            }
            onDisplay[cards] = *shown;
            printShare(cards, "idle on Xvfb, collapsed", shown->collapsed, minimalOnDisplay->idle);
            printShare(cards,
                       shown->listOpenSeconds ? "idle on Xvfb, list open" : "idle on Xvfb, list NOT OPEN",
                       shown->listOpen, minimalOnDisplay->idle);
            printShare(cards, "  beside a square turning", shown->listOpen, minimalTicking->idle);
            const DisplayFigures& baseShown = onDisplay.at(scaleYardstickCards);
            std::printf("cards %5zu  %-26s %10s          at 10 cards %10s   ratio %s   (after hovering %s)\n",
                        cards, "list open after the wait",
                        secondsText(shown->listOpenAfterWait(), scaleListOpenLimit).c_str(),
                        secondsText(baseShown.listOpenAfterWait(), scaleListOpenLimit).c_str(),
                        shown->listOpenSeconds && baseShown.listOpenSeconds
                            ? ratioText(*shown->listOpenAfterWait(), *baseShown.listOpenAfterWait()).c_str()
                            : "-",
                        secondsText(shown->listOpenSeconds, scaleListOpenLimit).c_str());
            std::printf(
                "cards %5zu  %-26s %10.1f MiB        minimal window %6.1f MiB   ratio %s\n", cards,
                "RSS with the list open", shown->listOpenFootprint.rssMiB, minimalOnDisplay->footprint.rssMiB,
                ratioText(shown->listOpenFootprint.rssMiB, minimalOnDisplay->footprint.rssMiB).c_str());
            std::printf("cards %5zu  %-26s %10.1f MiB        minimal window %6.1f MiB   ratio %s   "
                        "%.1f KiB per card over 10 cards\n",
                        cards, "RSS", figures->footprint.rssMiB, minimalHeadless->footprint.rssMiB,
                        ratioText(figures->footprint.rssMiB, minimalHeadless->footprint.rssMiB).c_str(),
                        cards > scaleYardstickCards
                            ? (figures->footprint.rssMiB - base.footprint.rssMiB) * 1024 /
                                  static_cast<double>(cards - scaleYardstickCards)
                            : 0.0);
            std::printf("cards %5zu  %-26s %10zu            minimal window %6zu       ratio %s\n", cards,
                        "open descriptors", figures->footprint.descriptors,
                        minimalHeadless->footprint.descriptors,
                        ratioText(static_cast<double>(figures->footprint.descriptors),
                                  static_cast<double>(minimalHeadless->footprint.descriptors))
                            .c_str());
            std::printf("cards %5zu  %-26s %10zu            goal %12zu       %s\n", cards,
                        "threads at rest on Xvfb", shown->threadsAtRest.size(), scaleThreadsGoal,
                        threadList(shown->threadsAtRest).c_str());
            std::printf("cards %5zu  %-26s %10s          at 10 cards %10s   ratio %s   sessions file %s\n",
                        cards, "quit with events coming",
                        secondsText(figures->quitSeconds, scaleQuitLimit).c_str(),
                        secondsText(base.quitSeconds, scaleQuitLimit).c_str(),
                        figures->quitSeconds && base.quitSeconds
                            ? ratioText(*figures->quitSeconds, *base.quitSeconds).c_str()
                            : "-",
                        figures->savedRecords
                            ? ("whole, " + std::to_string(*figures->savedRecords) + " records").c_str()
                            : "MISSING OR BROKEN");
            std::fflush(stdout);
            state.counters["intake_s_" + count] = figures->intake.seconds;
            state.counters["event_main_ms_" + count] = figures->mainSecondsPerEvent * 1e3;
            state.counters["idle_main_pct_" + count] = figures->idle.mainPercent;
            state.counters["idle_list_open_all_pct_" + count] = shown->listOpen.allPercent;
            state.counters["list_open_after_wait_s_" + count] = shown->listOpenAfterWait().value_or(-1);
            state.counters["list_open_rss_MiB_" + count] = shown->listOpenFootprint.rssMiB;
            state.counters["rss_MiB_" + count] = figures->footprint.rssMiB;
            state.counters["fds_" + count] = static_cast<double>(figures->footprint.descriptors);
            state.counters["quit_s_" + count] = figures->quitSeconds.value_or(-1);
            state.counters["threads_at_rest_" + count] = static_cast<double>(shown->threadsAtRest.size());
        }
        // The figures the application is held to, each with its bound.
        const HeadlessFigures& base = headless.at(scaleYardstickCards);
        for (const std::size_t cards : {std::size_t{1000}, std::size_t{5000}, scaleMostHeadlessCards}) {
            const HeadlessFigures& at = headless.at(cards);
            std::printf("held to: CPU per event at %zu cards over 10 cards %s (at most 2)\n", cards,
                        ratioText(at.mainSecondsPerEvent, base.mainSecondsPerEvent).c_str());
            if (cards != scaleMostHeadlessCards)
                std::printf("held to: intake of %zu cards %s (under %s)\n", cards,
                            secondsText(at.intake.complete, at.intake.seconds, scaleIntakeLimit).c_str(),
                            cards == 1000 ? "3 s" : "15 s");
        }
        const HeadlessFigures& most = headless.at(scaleMostHeadlessCards);
        const HeadlessFigures& fewer = headless.at(5000);
        std::printf("held to: intake of %zu cards %s, %s times the intake of 5000 cards for %zu times the "
                    "cards (at most 5)\n",
                    scaleMostHeadlessCards,
                    secondsText(most.intake.complete, most.intake.seconds, scaleIntakeLimit).c_str(),
                    most.intake.complete ? ratioText(most.intake.seconds, fewer.intake.seconds).c_str() : "-",
                    scaleMostHeadlessCards / 5000);
        for (const std::size_t cards : {scaleYardstickCards, std::size_t{1000}, std::size_t{5000}})
            std::printf("held to: list open after the hover's %.1f s wait at %zu cards %s (within %s)\n",
                        std::chrono::duration<double>(NotchHoverMachine::expandDelay).count(), cards,
                        secondsText(onDisplay.at(cards).listOpenAfterWait(), scaleListOpenLimit).c_str(),
                        cards == scaleYardstickCards ? "0.3 s" : "0.6 s");
        const HeadlessFigures& mostShownHeadless = headless.at(5000);
        const DisplayFigures& mostShown = onDisplay.at(5000);
        std::printf("held to: RSS with the list open at 5000 cards %.1f MiB (under 300 MB, %.1f MiB)\n",
                    mostShown.listOpenFootprint.rssMiB, 300e6 / (1024 * 1024));
        std::printf(
            "held to: idle at 5000 cards, whole process: headless collapsed %.2f %%, on Xvfb collapsed "
            "%.2f %%, list open %.2f %%%s (each under 1 %%)\n",
            mostShownHeadless.idle.allPercent, mostShown.collapsed.allPercent, mostShown.listOpen.allPercent,
            mostShown.listOpenSeconds ? "" : " (the list did not open)");
        std::printf("held to: descriptors at 5000 cards sharing one process %zu (under 100)\n",
                    mostShownHeadless.footprint.descriptors);
        std::printf("held to: threads at rest on Xvfb at 10 cards %zu (at most %zu)\n",
                    onDisplay.at(scaleYardstickCards).threadsAtRest.size(), scaleThreadsGoal);
        std::printf("held to: quit at 5000 cards with events coming %s (within 2 s), sessions file %s\n",
                    secondsText(mostShownHeadless.quitSeconds, scaleQuitLimit).c_str(),
                    mostShownHeadless.savedRecords ? "whole" : "MISSING OR BROKEN");
    }
}
BENCHMARK(BM_AppAtScaleBesideItsYardsticks)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// The build's at-rest figures beside another build's, each count taken by both in turn, on the same display
/// in the same run: the program given in VIDAV_BUILD_BEFORE (a `vidav` built from an older tree, in a
/// worktree of its own), or this build alone without it. Each share is the whole process's over 30 s, to the
/// nanosecond (the bounds: collapsed 0.5 %, the list open 1 %).
void BM_AtRestBesideTheBuildBefore(benchmark::State& state) {
    std::optional<testing::XvfbDisplay> desktop = scaleDesktop(state);
    if (!desktop)
        return;
    const char* before = std::getenv("VIDAV_BUILD_BEFORE");
    std::vector<std::pair<std::string, std::string>> builds{{"this build", paths::app}};
    if (before != nullptr && *before != '\0')
        builds.emplace_back("build before", before);
    constexpr auto window = 30s;
    for (auto _ : state) {
        for (const std::size_t cards : {scaleYardstickCards, std::size_t{1000}, std::size_t{5000}})
            for (const auto& [name, program] : builds) {
                const auto figures = measureOnDisplay(cards, *desktop, program, window, true);
                if (!figures) {
                    state.SkipWithError((name + " did not start answering").c_str());
                    return;
                }
                std::printf(
                    "cards %5zu  %-12s  collapsed main %5.2f %%  all %5.2f %%   list %s main %5.2f %%  "
                    "all %5.2f %%\n",
                    cards, name.c_str(), figures->collapsed.mainPercent, figures->collapsed.allPercent,
                    figures->listOpenSeconds ? "open" : "NOT OPEN", figures->listOpen.mainPercent,
                    figures->listOpen.allPercent);
                std::printf(
                    "cards %5zu  %-12s  collapsed after the list main %5.2f %%  all %5.2f %%   RSS list open "
                    "%.1f MiB, collapsed after it %.1f MiB\n",
                    cards, name.c_str(), figures->collapsedAfterList.mainPercent,
                    figures->collapsedAfterList.allPercent, figures->listOpenFootprint.rssMiB,
                    figures->collapsedAfterListFootprint.rssMiB);
                std::fflush(stdout);
                if (name == "this build") {
                    const std::string count = std::to_string(cards);
                    state.counters["collapsed_all_pct_" + count] = figures->collapsed.allPercent;
                    state.counters["list_open_all_pct_" + count] = figures->listOpen.allPercent;
                    state.counters["collapsed_after_list_all_pct_" + count] =
                        figures->collapsedAfterList.allPercent;
                    std::printf("held to: at %zu cards collapsed %.2f %% and after the list %.2f %% (at most "
                                "0.5 %%), "
                                "list open %.2f %% (at most 1 %%)\n",
                                cards, figures->collapsed.allPercent, figures->collapsedAfterList.allPercent,
                                figures->listOpen.allPercent);
                }
            }
    }
}
BENCHMARK(BM_AtRestBesideTheBuildBefore)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr std::size_t launchIntakeCards = 1000;
constexpr std::size_t launchIntakeRuns = 10;

/// The peak resident memory `pid` has had (VmHWM), in MiB.
double peakRssMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct LaunchIntake {
    ScaleIntake intake;
    /// From the first SessionStart until the main thread had applied the last: plain events are answered
    /// as they arrive, so the answers alone do not say when the cards were in.
    double appliedSeconds = 0;
    double rssMiB = 0;
    double peakMiB = 0;
};

/// The application started on `desktop` with a fresh home, sent `cards` SessionStarts the moment its socket
/// appears, as the launch's peek at the session list opens and closes.
std::optional<LaunchIntake> launchIntake(const testing::XvfbDisplay& desktop, std::size_t cards,
                                         ScaleLaunch launch) {
    const ScaleHome home(launch);
    if (home.path().empty())
        return std::nullopt;
    ScaleProcess app(home.path(), home.socket(), {"DISPLAY=" + desktop.name(), "QT_QPA_PLATFORM=xcb"},
                     paths::app);
    const auto started = ScaleClock::now();
    while (!fs::exists(home.socket())) {
        if (app.pid() <= 0 || ScaleClock::now() - started > 60s ||
            ::waitpid(app.pid(), nullptr, WNOHANG) == app.pid())
            return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
    const auto appeared = ScaleClock::now();
    LaunchIntake figures;
    const auto sending = ScaleClock::now();
    figures.intake = sendSessionStarts(home.socket(), cards, home.path());
    // An unreadable request is answered by the main thread in its turn, after every request before it.
    (void)sendHookRequest(home.socket(), "{not json");
    figures.appliedSeconds = scaleSecondsSince(sending);
    figures.rssMiB = footprintOf(app.pid()).rssMiB;
    // The peek's list closes 2 s after the launch; whatever it made is in the peak by then.
    std::this_thread::sleep_until(appeared + 3s);
    figures.peakMiB = peakRssMiB(app.pid());
    return figures;
}

/// 1,000 SessionStarts sent the moment the socket appears, ten times on a returning user's fresh home and ten
/// on a first launch's (whose first-run window makes the launch longer, so the cards arrive while the peek's
/// list is open): how long the application takes them beside the trivial server, its memory then beside the
/// minimal window's on the same display, and its peak over the launch (the peek's open list among it) beside
/// the same launch's with 10 cards.
void BM_SessionStartsAtLaunchBesideTheirYardsticks(benchmark::State& state) {
    std::optional<testing::XvfbDisplay> desktop = scaleDesktop(state);
    if (!desktop)
        return;
    for (auto _ : state) {
        const auto minimal = measureMinimalWindow({"DISPLAY=" + desktop->name(), "QT_QPA_PLATFORM=xcb"});
        if (!minimal) {
            state.SkipWithError("the minimal window did not start");
            return;
        }
        for (const ScaleLaunch launch : {ScaleLaunch::returning, ScaleLaunch::first}) {
            const char* name = launch == ScaleLaunch::first ? "first" : "returning";
            const char* which = launch == ScaleLaunch::first ? "a first launch" : "a returning user's launch";
            const auto few = launchIntake(*desktop, scaleYardstickCards, launch);
            if (!few) {
                state.SkipWithError("the application's socket never appeared");
                return;
            }
            double slowest = 0;
            double slowestApplied = 0;
            double fullest = 0;
            double highest = 0;
            bool whole = true;
            for (std::size_t run = 1; run <= launchIntakeRuns; ++run) {
                const ScaleHome yardstickHome;
                const double trivial = trivialIntakeSeconds(launchIntakeCards, yardstickHome.path());
                const auto figures = launchIntake(*desktop, launchIntakeCards, launch);
                if (!figures) {
                    state.SkipWithError("the application's socket never appeared");
                    return;
                }
                whole = whole && figures->intake.complete;
                slowest = std::max(slowest, figures->intake.seconds);
                slowestApplied = std::max(slowestApplied, figures->appliedSeconds);
                fullest = std::max(fullest, figures->rssMiB);
                highest = std::max(highest, figures->peakMiB);
                std::printf(
                    "%-12s run %2zu  %zu SessionStarts at the socket's appearance %10s   trivial server "
                    "%6.3f s   ratio %s   all applied %6.3f s   RSS then %6.1f MiB   minimal window %5.1f "
                    "MiB   ratio %s   peak %6.1f MiB   with 10 cards %6.1f MiB   ratio %s\n",
                    name, run, launchIntakeCards,
                    secondsText(figures->intake.complete, figures->intake.seconds, scaleIntakeLimit).c_str(),
                    trivial, ratioText(figures->intake.seconds, trivial).c_str(), figures->appliedSeconds,
                    figures->rssMiB, minimal->footprint.rssMiB,
                    ratioText(figures->rssMiB, minimal->footprint.rssMiB).c_str(), figures->peakMiB,
                    few->peakMiB, ratioText(figures->peakMiB, few->peakMiB).c_str());
                std::fflush(stdout);
                const std::string key =
                    std::string(launch == ScaleLaunch::first ? "first_" : "returning_") + std::to_string(run);
                state.counters["intake_s_" + key] = figures->intake.seconds;
                state.counters["applied_s_" + key] = figures->appliedSeconds;
                state.counters["rss_MiB_" + key] = figures->rssMiB;
                state.counters["peak_MiB_" + key] = figures->peakMiB;
            }
            std::printf(
                "held to: %zu SessionStarts at %s, slowest of %zu runs %s (under 1 s), every card "
                "applied within %.3f s; most RSS at the intake's end %.1f MiB (under 200 MB, %.1f MiB); "
                "highest peak %.1f MiB beside %.1f MiB with 10 cards\n",
                launchIntakeCards, which, launchIntakeRuns,
                secondsText(whole, slowest, scaleIntakeLimit).c_str(), slowestApplied, fullest,
                200e6 / (1024 * 1024), highest, few->peakMiB);
        }
    }
}
BENCHMARK(BM_SessionStartsAtLaunchBesideTheirYardsticks)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

/// Event `k` on one of the ten newest of `cards`: a tool starts (even) or ends (odd), so every count does the
/// same work on its cards and only the number of other cards differs.
std::string sameWorkToolEvent(std::size_t k, std::size_t cards) {
    const std::size_t tool = k / 2;
    const std::size_t card = cards - scaleYardstickCards + tool % scaleYardstickCards;
    return R"({"hook_event_name":")" + std::string(k % 2 == 0 ? "PreToolUse" : "PostToolUse") +
           R"(","session_id":"scale-card-)" + std::to_string(card) + R"(","cwd":"/work/project-)" +
           std::to_string(card % 7) + R"(","tool_name":"Bash","tool_use_id":"same-)" + std::to_string(tool) +
           R"(","tool_input":{"command":"ls"},"_ppid":)" + std::to_string(::getpid()) + "}";
}

constexpr std::size_t eventCostBlocks = 4;
constexpr std::size_t eventCostEventsPerBlock = 50;

/// The headless application's main-thread CPU seconds per plain event with `cards` cards, what it uses at
/// rest over the same time taken off: the least of a few blocks of events at 20 a second, as the machine is
/// shared and what other programs cost the thread only adds. Absent when the application did not start or
/// take the cards.
std::optional<double> mainThreadSecondsPerPlainEvent(std::size_t cards) {
    const ScaleHome home;
    if (home.path().empty())
        return std::nullopt;
    ScaleProcess app(home.path(), home.socket(), {"QT_QPA_PLATFORM=offscreen"}, paths::app);
    if (!app.awaitAnswers(home.socket()))
        return std::nullopt;
    std::this_thread::sleep_for(3s);
    if (!sendSessionStarts(home.socket(), cards, home.path()).complete)
        return std::nullopt;
    settle(app.pid());
    const double restPerSecond = coreShareOver(app.pid(), scaleIdleWindow).mainPercent / 100;
    std::size_t k = 0;
    // A warm-up block: the first tool on each card builds what later ones reuse.
    for (const std::size_t end = 2 * scaleYardstickCards; k < end; ++k)
        sendHookRequest(home.socket(), sameWorkToolEvent(k, cards));
    settle(app.pid());
    std::optional<double> least;
    for (std::size_t block = 0; block < eventCostBlocks; ++block) {
        const double before = mainThreadCpuSeconds(app.pid());
        const auto started = ScaleClock::now();
        for (std::size_t sent = 0; sent < eventCostEventsPerBlock; ++sent, ++k) {
            std::this_thread::sleep_until(started + sent * 1000ms / scaleEventsPerSecond);
            sendHookRequest(home.socket(), sameWorkToolEvent(k, cards));
        }
        // The block's last turns, the panel's among them.
        std::this_thread::sleep_until(started + eventCostEventsPerBlock * 1000ms / scaleEventsPerSecond +
                                      500ms);
        const double spent =
            mainThreadCpuSeconds(app.pid()) - before - restPerSecond * scaleSecondsSince(started);
        const double each = spent / static_cast<double>(eventCostEventsPerBlock);
        least = least ? std::min(*least, each) : each;
    }
    return least;
}

/// What one plain event costs the running application's main thread as the number of cards grows, at 10,
/// 1,000 and 3,000 cards, with each count's ratio to 10 cards: an event path that walks every card shows as
/// a growing ratio.
void BM_PlainEventMainThreadCostByCardCount(benchmark::State& state) {
    if (std::string_view(paths::app).empty()) {
        state.SkipWithError("this build has no application");
        return;
    }
    std::signal(SIGPIPE, SIG_IGN);
    for (auto _ : state) {
        const auto base = mainThreadSecondsPerPlainEvent(scaleYardstickCards);
        if (!base) {
            state.SkipWithError("the application did not start or take the cards");
            return;
        }
        state.counters["us_per_event_10"] = *base * 1e6;
        for (const std::size_t cards : {std::size_t{1000}, std::size_t{3000}}) {
            const auto each = mainThreadSecondsPerPlainEvent(cards);
            if (!each) {
                state.SkipWithError("the application did not take the cards within the intake limit");
                return;
            }
            state.counters["us_per_event_" + std::to_string(cards)] = *each * 1e6;
            state.counters["ratio_" + std::to_string(cards) + "_to_10"] = *each / *base;
        }
    }
}
BENCHMARK(BM_PlainEventMainThreadCostByCardCount)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace vidav::benchmarks
