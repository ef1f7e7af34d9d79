// The built `vidav` on a private Xvfb under a load that keeps the panel's morphs and surfaces going: five
// working cards, a new tool description on one of them every 0.1 s (the compact wing and the card's activity
// line morph) and a permission ask every second (the approval card blur-fades in, and out when the ask goes,
// its connection closed 0.8 s later as when the agent's hook gives up). The load may run faster than that
// (VIDAV_SOAK_SPEEDUP, 5 unless told) over a span of load time (VIDAV_SOAK_LOAD_MINUTES, 60 unless told).
// It prints the resident memory, descriptors and threads at every minute of load time, and beside them the
// yardstick from the same run: the level the first minutes settled at (the median of minutes 2 to 5). What
// the application is held to: the last minutes within a few MiB of that level.
#include "AppLaunch.h"
#include "BenchmarkPaths.h"
#include "BenchmarkProbes.h"
#include "XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vidav::benchmarks {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using SoakClock = std::chrono::steady_clock;

constexpr int soakCards = 5;
constexpr auto soakMorphEvery = 100ms;
constexpr int soakMorphsPerAsk = 10;
constexpr auto soakAskHeldFor = 800ms;
/// How far the last minutes may lie above the first minutes' level.
constexpr double soakBoundMiB = 5;

double environmentNumber(const char* name, double fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return fallback;
    const double number = std::atof(value);
    return number > 0 ? number : fallback;
}

std::string soakEvent(const std::string& kind, int card, const std::string& rest) {
    return R"({"hook_event_name":")" + kind + R"(","session_id":"soak-)" + std::to_string(card) +
           R"(","cwd":"/work/soak-)" + std::to_string(card) + R"(","_ppid":)" + std::to_string(::getpid()) +
           rest + "}";
}

/// An ask sent and left open: the application holds it until the connection closes, as a bridge waiting
/// for the user's answer does.
class OpenAsk {
public:
    OpenAsk(const std::string& path, const std::string& payload) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            (void)!::send(fd_, payload.data(), payload.size(), MSG_NOSIGNAL);
            ::shutdown(fd_, SHUT_WR);
        }
    }
    ~OpenAsk() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenAsk(OpenAsk&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OpenAsk(const OpenAsk&) = delete;
    OpenAsk& operator=(const OpenAsk&) = delete;
    OpenAsk& operator=(OpenAsk&&) = delete;

private:
    int fd_;
};

struct SoakSample {
    double loadMinute = 0;
    ProcessFootprint footprint;
    std::size_t threads = 0;
};

double medianRss(std::vector<SoakSample> samples) {
    if (samples.empty())
        return 0;
    std::ranges::sort(samples, {}, [](const SoakSample& each) { return each.footprint.rssMiB; });
    return samples[samples.size() / 2].footprint.rssMiB;
}

void BM_PanelRssUnderMorphsAndAsksBesideItsFirstMinutes(benchmark::State& state) {
    if (std::string_view(paths::app).empty()) {
        state.SkipWithError("the application was not built");
        return;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const double speedup = environmentNumber("VIDAV_SOAK_SPEEDUP", 5);
    const double loadMinutes = environmentNumber("VIDAV_SOAK_LOAD_MINUTES", 60);
    std::optional<testing::XvfbDisplay> desktop;
    try {
        desktop.emplace(testing::XvfbDisplay::Options{.width = 1280, .height = 800, .windowManager = true});
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        TemporaryFolder home("vidav-soak");
        fs::create_directories(home.path() / ".config/vidav");
        std::ofstream(home.path() / ".config/vidav/settings.json")
            << R"({"onboarding_v11_seen": true, "whats_new_settled_version": "9999.0"})";
        const std::string socket = (home.path() / "hook.sock").string();
        desktop->run("xdotool mousemove 0 700");
        const pid_t app =
            startApp(home.path(), socket, {"DISPLAY=" + desktop->name(), "QT_QPA_PLATFORM=xcb"});
        const auto started = SoakClock::now();
        while (!sendHookRequest(socket, R"({"hook_event_name":"Stop","session_id":"soak-probe"})")) {
            if (SoakClock::now() - started > 60s || ::waitpid(app, nullptr, WNOHANG) == app) {
                state.SkipWithError("the application did not start answering");
                ::kill(app, SIGKILL);
                ::waitpid(app, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Past the launch peek.
        std::this_thread::sleep_for(8s);
        for (int card = 0; card < soakCards; ++card) {
            sendHookRequest(socket, soakEvent("SessionStart", card, R"(,"source":"startup")"));
            sendHookRequest(socket, soakEvent("UserPromptSubmit", card, R"(,"prompt":"Build and test")"));
        }

        const auto morphEvery = std::chrono::duration_cast<SoakClock::duration>(soakMorphEvery / speedup);
        const auto askHeld = std::chrono::duration_cast<SoakClock::duration>(soakAskHeldFor / speedup);
        const auto loadStart = SoakClock::now();
        const auto loadMinuteOf = [&](SoakClock::time_point at) {
            return std::chrono::duration<double>(at - loadStart).count() * speedup / 60;
        };
        std::vector<SoakSample> samples;
        std::deque<std::pair<SoakClock::time_point, OpenAsk>> asks;
        std::printf("speed-up %.1f, %.0f minutes of load in %.1f minutes\n", speedup, loadMinutes,
                    loadMinutes / speedup);
        for (long step = 0;; ++step) {
            const auto now = SoakClock::now();
            const double minute = loadMinuteOf(now);
            if (minute >= static_cast<double>(samples.size())) {
                const SoakSample sample{minute, footprintOf(app), threadNamesOf(app).size()};
                samples.push_back(sample);
                std::printf("load minute %5.1f  RSS %7.1f MiB  descriptors %3zu  threads %2zu\n",
                            sample.loadMinute, sample.footprint.rssMiB, sample.footprint.descriptors,
                            sample.threads);
                std::fflush(stdout);
            }
            if (minute > loadMinutes)
                break;
            const int card = static_cast<int>(step % soakCards);
            sendHookRequest(socket,
                            soakEvent("PreToolUse", card,
                                      R"(,"tool_name":"Bash","tool_use_id":"soak-)" + std::to_string(step) +
                                          R"(","tool_input":{"command":"make step-)" + std::to_string(step) +
                                          R"(","description":"Running step )" + std::to_string(step) +
                                          R"( of the build"})"));
            if (step % soakMorphsPerAsk == 0)
                asks.emplace_back(
                    now,
                    OpenAsk(socket,
                            soakEvent("PermissionRequest", (step / soakMorphsPerAsk) % soakCards,
                                      R"(,"tool_name":"Bash","tool_input":{"command":"touch /tmp/soak-)" +
                                          std::to_string(step) + R"("})")));
            while (!asks.empty() && now - asks.front().first >= askHeld)
                asks.pop_front();
            std::this_thread::sleep_until(loadStart + (step + 1) * morphEvery);
        }
        asks.clear();
        ::kill(app, SIGTERM);
        ::waitpid(app, nullptr, 0);

        std::vector<SoakSample> first;
        std::vector<SoakSample> last;
        for (const SoakSample& sample : samples) {
            if (sample.loadMinute >= 2 && sample.loadMinute < 6)
                first.push_back(sample);
            if (sample.loadMinute >= loadMinutes - 4)
                last.push_back(sample);
        }
        const double level = medianRss(first);
        const double end = medianRss(last);
        const double most = std::ranges::max(samples, {}, [](const SoakSample& each) {
                                return each.footprint.rssMiB;
                            }).footprint.rssMiB;
        std::printf(
            "RSS of the last minutes %.1f MiB beside the first minutes' level %.1f MiB: %+.1f MiB, the "
            "most %.1f MiB\n",
            end, level, end - level, most);
        std::printf("held to: the last minutes within %.0f MiB of the first minutes' level: %+.1f MiB\n",
                    soakBoundMiB, end - level);
        state.counters["rss_first_MiB"] = level;
        state.counters["rss_last_MiB"] = end;
        state.counters["rss_most_MiB"] = most;
    }
}
BENCHMARK(BM_PanelRssUnderMorphsAndAsksBesideItsFirstMinutes)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
} // namespace vidav::benchmarks
