// The refresh of the census's headless print runs, which runs with every refresh of the derived state: 64
// real runs (processes whose arguments hold "-p") under one real session process, over 1,000 cards of mixed
// agents, in the steady state where every run's "Agent" row already sits on the session's card. The yardstick
// is one pass over the cards per run (`cardScanNanos`), what a search for each run's parent card would pay;
// the ratio is printed as "vsScan".
#include "CardScanYardstick.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/ClaudeCensus/ClaudeHeadlessChannel.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vidav::benchmarks {
namespace {

constexpr int headlessRuns = 64;

/// A shell that starts `headlessRuns` print runs and waits for them, in a process group of its own so that
/// all of them end with it.
class SessionWithRuns {
public:
    SessionWithRuns() {
        const std::string script = "for i in $(seq " + std::to_string(headlessRuns) +
                                   "); do sh -c 'sleep 600; :' claude -p x & done; wait";
        std::vector<std::string> arguments{"/bin/sh", "-c", script};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~SessionWithRuns() {
        if (pid_ <= 0)
            return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    SessionWithRuns(const SessionWithRuns&) = delete;
    SessionWithRuns& operator=(const SessionWithRuns&) = delete;

    pid_t pid() const { return pid_; }

    /// The runs, once every one of them runs its own arguments; empty when they did not all start.
    std::vector<std::int32_t> runs() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::int32_t> found;
            for (const std::int32_t child : ProcessInfo::childPids(pid_))
                if (const auto arguments = ProcessInfo::arguments(child);
                    arguments && arguments->size() == 6 && (*arguments)[4] == "-p")
                    found.push_back(child);
            if (found.size() == static_cast<std::size_t>(headlessRuns))
                return found;
            std::this_thread::yield();
        }
        return {};
    }

private:
    pid_t pid_ = -1;
};

void BM_ClaudeCensusHeadlessRefresh(benchmark::State& run) {
    const int count = static_cast<int>(run.range(0));
    SessionWithRuns session;
    const std::vector<std::int32_t> runs = session.runs();
    if (runs.empty()) {
        run.SkipWithError("the print runs did not start");
        return;
    }
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    AppState state(VidavClock::system(), queue, settings);
    const std::string profile = "/home/u/.claude";
    const TimePoint start = TimePoint{} + std::chrono::hours(490'000);
    const std::int32_t self = ::getpid();
    const auto selfStart = ProcessInfo::startTime(self);
    state.updateSessions([&](SessionMap& sessions) {
        for (int index = 0; index < count; ++index) {
            SessionSnapshot card(std::nullopt, VidavClock::system());
            card.source = index % 5 == 0 ? "codex" : "claude";
            if (index == count / 2) {
                card.source = "claude";
                card.cliPid = session.pid();
                card.cliStartTime = ProcessInfo::startTime(session.pid());
            } else if (index % 7 == 0) {
                card.claudeAgentListOnly = true;
                card.claudeAgentListIdentity = ClaudeAgentList::Identity{
                    profile, "census-" + std::to_string(index), std::nullopt, 20'000 + index, start};
            } else if (index % 3 == 0) {
                // A live hook session (this process stands in for all of them).
                card.cliPid = self;
                card.cliStartTime = selfStart;
            } else {
                // A hook card whose process start nobody has read yet.
                card.cliPid = 30'000 + index;
            }
            sessions.insert_or_assign("session-" + std::to_string(index), std::move(card));
        }
    });
    for (const std::int32_t pid : runs) {
        ClaudeAgentList::Record record;
        record.pid = pid;
        record.sessionID = "run-" + std::to_string(pid);
        if (!state.claudeHeadless().observe(record, profile + ":pid:" + std::to_string(pid), profile)) {
            run.SkipWithError("a print run was not recognised");
            return;
        }
    }
    const std::string parentKey = "session-" + std::to_string(count / 2);
    const TimePoint now = std::chrono::system_clock::now();
    state.claudeHeadless().refreshRows(now); // the rows are placed once
    if (state.cards().at(parentKey).subagents.size() != runs.size()) {
        run.SkipWithError("the rows were not placed");
        return;
    }

    const double scanNanos = headlessRuns * cardScanNanos(state.cards(), 200);

    std::int64_t rounds = 0;
    const auto refreshStart = std::chrono::steady_clock::now();
    for (auto _ : run) {
        state.claudeHeadless().refreshRows(now);
        ++rounds;
    }
    const double refreshNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - refreshStart).count() /
        static_cast<double>(std::max<std::int64_t>(rounds, 1));
    if (state.claudeHeadless().parents().size() != runs.size())
        run.SkipWithError("a row lost its place");
    run.counters["vsScan"] = scanNanos > 0 ? refreshNanos / scanNanos : 0;
}
BENCHMARK(BM_ClaudeCensusHeadlessRefresh)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
