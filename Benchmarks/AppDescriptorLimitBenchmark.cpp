// Thousands of sessions under a descriptor limit of 1,024 (soft and hard, as `ulimit -n 1024` sets them): the
// built `vidav` under a home and socket of its own, started by a shell that lowers the limit, is given 2,000
// Claude Code sessions by SessionStart, each naming a transcript of its own that the application follows;
// then every transcript grows by a line and every session ends its turn with a plain Stop. Printed, each
// beside its yardstick from the same run: the events answered beside those sent, the slowest answer beside
// the bridge's one-second wait, the descriptors the application holds beside its limit, the records of the
// sessions file beside the sessions, and whether the log says a save failed.
#include "AppLaunch.h"
#include "BenchmarkProbes.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vidav::benchmarks {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using LimitClock = std::chrono::steady_clock;

constexpr std::size_t limitSessions = 2000;
constexpr int limitDescriptors = 1024;

std::string limitEvent(std::string_view name, std::size_t index, const fs::path& transcripts) {
    const std::string id = "limit-card-" + std::to_string(index);
    return R"({"hook_event_name":")" + std::string(name) + R"(","session_id":")" + id +
           R"(","cwd":"/work/project-)" + std::to_string(index % 7) + R"(","transcript_path":")" +
           (transcripts / (id + ".jsonl")).string() + R"(","_ppid":)" + std::to_string(::getpid()) + "}";
}

/// Sends every session's event and gives how many were answered and the slowest answer in milliseconds.
std::pair<std::size_t, double> limitSendAll(const std::string& socket, std::string_view name,
                                            const fs::path& transcripts) {
    std::size_t answered = 0;
    double slowest = 0;
    for (std::size_t index = 0; index < limitSessions; ++index) {
        const auto started = LimitClock::now();
        if (sendHookRequest(socket, limitEvent(name, index, transcripts)))
            ++answered;
        slowest =
            std::max(slowest, std::chrono::duration<double, std::milli>(LimitClock::now() - started).count());
    }
    return {answered, slowest};
}

std::size_t limitSavedRecords(const fs::path& file) {
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto records = SessionPersistence::decodeRecords(text);
    return records ? records->size() : 0;
}

void BM_AppTwoThousandSessionsUnderADescriptorLimitOf1024(benchmark::State& state) {
    for (auto _ : state) {
        TemporaryFolder home("vidav-limit");
        const fs::path transcripts = home.path() / "transcripts";
        fs::create_directories(transcripts);
        for (std::size_t index = 0; index < limitSessions; ++index)
            std::ofstream(transcripts / ("limit-card-" + std::to_string(index) + ".jsonl"))
                << R"({"type":"user","message":{"role":"user","content":"start"}})"
                << "\n";
        const fs::path wrapper = home.path() / "limited-vidav";
        std::ofstream(wrapper) << "#!/bin/sh\nulimit -n " << limitDescriptors << "\nexec " << paths::app
                               << "\n";
        fs::permissions(wrapper, fs::perms::owner_all);
        const std::string socket = (home.path() / "vidav.sock").string();
        const pid_t app = startApp(home.path(), socket, {"QT_QPA_PLATFORM=offscreen"}, wrapper.string());
        if (app < 0) {
            state.SkipWithError("the application did not start");
            return;
        }
        const auto deadline = LimitClock::now() + 60s;
        while (!sendHookRequest(socket, R"({"hook_event_name":"Stop","session_id":"limit-probe"})")) {
            if (LimitClock::now() > deadline) {
                ::kill(app, SIGKILL);
                ::waitpid(app, nullptr, 0);
                state.SkipWithError("the application's socket never answered");
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        const auto [started, startSlowest] = limitSendAll(socket, "SessionStart", transcripts);
        for (std::size_t index = 0; index < limitSessions; ++index)
            std::ofstream(transcripts / ("limit-card-" + std::to_string(index) + ".jsonl"), std::ios::app)
                << R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"done"}]}})"
                << "\n";
        const auto [stopped, stopSlowest] = limitSendAll(socket, "Stop", transcripts);
        const ProcessFootprint held = footprintOf(app);

        const fs::path file = home.path() / ".vidav" / "sessions.json";
        std::size_t saved = 0;
        const auto saveDeadline = LimitClock::now() + 60s;
        while ((saved = limitSavedRecords(file)) < limitSessions && LimitClock::now() < saveDeadline)
            std::this_thread::sleep_for(200ms);
        ::kill(app, SIGTERM);
        int status = 0;
        ::waitpid(app, &status, 0);
        std::ifstream logFile(home.path() / ".local/state/vidav/vidav.log");
        const std::string log{std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()};
        const bool saveFailed = log.find("Too many open files") != std::string::npos;

        std::printf(
            "2,000 sessions under a limit of %d descriptors: SessionStart answered %zu of %zu "
            "(slowest %.0f ms), Stop answered %zu of %zu (slowest %.0f ms) beside the bridge's 1000 ms; "
            "%zu descriptors open beside the limit %d; sessions file %zu records of %zu; log %s\n",
            limitDescriptors, started, limitSessions, startSlowest, stopped, limitSessions, stopSlowest,
            held.descriptors, limitDescriptors, saved, limitSessions,
            saveFailed ? "says a write failed for want of descriptors" : "names no failed write");
        state.counters["answered"] = static_cast<double>(started + stopped);
        state.counters["slowest_ms"] = std::max(startSlowest, stopSlowest);
        state.counters["descriptors"] = static_cast<double>(held.descriptors);
        state.counters["saved"] = static_cast<double>(saved);
        state.counters["save_failed"] = saveFailed ? 1 : 0;
    }
}

BENCHMARK(BM_AppTwoThousandSessionsUnderADescriptorLimitOf1024)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
} // namespace vidav::benchmarks
