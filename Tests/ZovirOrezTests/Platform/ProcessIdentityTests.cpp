#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include "AgentStandIn.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace vidav::testing {
namespace {

/// A stand-in that has ended and been reaped: its pid names no process.
std::int32_t endedPid() {
    AgentStandIn gone(paths::agentStandIn, {"wait"});
    const std::int32_t pid = gone.pid();
    gone.kill();
    gone.reap();
    return pid;
}

TEST(ProcessStartTime, IsWholeSecondsNearNowAndTheSameOnEveryRead) {
    const TimePoint before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    const auto first = ProcessInfo::startTime(agent.pid());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->time_since_epoch() % std::chrono::seconds(1), Duration::zero());
    // The boot time is whole seconds and the ticks are floored: the start can read a second early, never
    // later than now.
    EXPECT_GE(*first, before - std::chrono::seconds(2));
    EXPECT_LE(*first, std::chrono::system_clock::now());
    for (int read = 0; read < 20; ++read)
        EXPECT_EQ(ProcessInfo::startTime(agent.pid()), first);
}

TEST(ProcessStartTime, IsAbsentForPidsThatNameNoProcess) {
    for (const std::int32_t pid : {0, -1, -4242, endedPid()})
        EXPECT_EQ(ProcessInfo::startTime(pid), std::nullopt) << pid;
}

TEST(ProcessIdentity, IsLiveOnlyWhileItsOwnProcessRuns) {
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    const auto identity = ProcessIdentity::current(agent.pid());
    ASSERT_TRUE(identity && identity->startedAt);
    EXPECT_TRUE(identity->isLive());
    EXPECT_TRUE((ProcessIdentity{agent.pid(), std::nullopt}).isLive());
    for (const auto off : {std::chrono::seconds(1), std::chrono::seconds(-1)})
        EXPECT_FALSE((ProcessIdentity{agent.pid(), *identity->startedAt + off}).isLive());
    agent.kill();
    // Ended but not yet collected by its parent: a zombie is not live.
    EXPECT_FALSE(identity->isLive());
    agent.reap();
    EXPECT_FALSE(identity->isLive());
    EXPECT_FALSE((ProcessIdentity{agent.pid(), std::nullopt}).isLive());
    EXPECT_EQ(ProcessIdentity::current(agent.pid()), std::nullopt);
}

/// The stand-in in "shell" mode: itself (named like Claude Code), its shell and the shell's sleep.
struct ShellChain {
    AgentStandIn agent{paths::agentStandIn, {"shell"}};
    std::int32_t shell = std::stoi(agent.said());
    std::int32_t sleep = 0;

    ShellChain() {
        // The shell starts its sleep a moment after it starts itself: a bounded wait on the condition.
        for (int attempt = 0; attempt < 2000 && sleep == 0; ++attempt) {
            if (const auto children = ProcessInfo::childPids(shell); !children.empty())
                sleep = children.front();
            else
                ::usleep(1000);
        }
        EXPECT_NE(sleep, 0);
    }
};

TEST(ProcessWalk, ClimbsFromAShellChildToTheAgentOrAnswersTheFirstLiveProcess) {
    ShellChain chain;
    const auto readers = ProcessWalkReaders::system();
    EXPECT_EQ(ProcessTracker::trackedProcessIdentity(chain.sleep, "claude", readers),
              ProcessIdentity::current(chain.agent.pid()));
    EXPECT_EQ(ProcessTracker::trackedProcessIdentity(chain.shell, "claude", readers),
              ProcessIdentity::current(chain.agent.pid()));
    // No agent of that source above: the walk's first live process.
    EXPECT_EQ(ProcessTracker::trackedProcessIdentity(chain.sleep, "codex", readers),
              ProcessIdentity::current(chain.sleep));
    EXPECT_EQ(ProcessTracker::trackedProcessIdentity(chain.sleep, std::nullopt, readers),
              ProcessIdentity::current(chain.sleep));
    EXPECT_EQ(ProcessTracker::trackedProcessIdentity(::getpid(), "claude", readers), std::nullopt);
    EXPECT_EQ(ProcessTracker::trackedProcessIdentity(0, "claude", readers), std::nullopt);
    EXPECT_EQ(ProcessTracker::trackedProcessIdentity(endedPid(), "claude", readers), std::nullopt);
}

TEST(ProcessWalk, LooksAtSixProcessesAndStopsAtALoop) {
    // Seven live processes chained by a parent reader of the test's own: only the first six are looked at.
    std::vector<std::unique_ptr<AgentStandIn>> processes;
    for (int index = 0; index < 7; ++index)
        processes.push_back(
            std::make_unique<AgentStandIn>(paths::agentStandIn, std::vector<std::string>{"wait"}));
    std::map<std::int32_t, std::int32_t> parents;
    for (std::size_t index = 0; index + 1 < processes.size(); ++index)
        parents[processes[index]->pid()] = processes[index + 1]->pid();
    const auto walkMatching = [&](std::int32_t agentPid) {
        ProcessWalkReaders readers;
        readers.parentOf = [&](std::int32_t pid) -> std::optional<std::int32_t> {
            const auto found = parents.find(pid);
            return found == parents.end() ? std::nullopt : std::optional(found->second);
        };
        readers.executablePath = [agentPid](std::int32_t pid) -> std::optional<std::string> {
            return pid == agentPid ? "/home/u/.local/share/claude/versions/1.0.0" : "/bin/sh";
        };
        readers.isOwnProcess = [](std::int32_t) { return false; };
        return ProcessTracker::trackedProcessIdentity(processes.front()->pid(), "claude", readers);
    };
    const auto first = ProcessIdentity::current(processes.front()->pid());
    EXPECT_EQ(walkMatching(processes[5]->pid()), ProcessIdentity::current(processes[5]->pid()));
    EXPECT_EQ(walkMatching(processes[6]->pid()), first);

    // A parent reader that leads back to the start ends the walk there.
    parents[processes[2]->pid()] = processes.front()->pid();
    EXPECT_EQ(walkMatching(processes[6]->pid()), first);
}

TEST(ProcessResolution, MovesFromAWrapperToTheAgentButNeverAdoptsAStranger) {
    ShellChain chain;
    const auto readers = ProcessWalkReaders::system();
    const auto agent = ProcessIdentity::current(chain.agent.pid());
    const auto shell = ProcessIdentity::current(chain.shell);
    ASSERT_TRUE(agent && shell && agent->startedAt);
    const TimePoint started = *agent->startedAt;
    const TimePoint later = started + std::chrono::hours(1);

    struct Case {
        const char* what;
        ProcessIdentity recorded;
        TimePoint lastActivity;
        ProcessIdentity expected;
    };
    const std::int32_t gone = endedPid();
    const ProcessIdentity stranger{chain.shell, *shell->startedAt - std::chrono::seconds(1)};
    const ProcessIdentity early{chain.shell, std::nullopt};
    const std::vector<Case> cases{
        {"the wrapper moves to the agent", *shell, later, *agent},
        {"the agent stays", *agent, later, *agent},
        {"no start time, seen after the start: completed and walked", early, later, *agent},
        {"no start time, last seen before this process started: a stranger", early,
         started - std::chrono::seconds(30), early},
        {"another start time: a stranger holds the pid", stranger, later, stranger},
        {"a gone process stays as recorded", {gone, started}, later, {gone, started}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(
            ProcessTracker::resolvedProcessIdentity(each.recorded, "claude", each.lastActivity, readers),
            each.expected)
            << each.what;
}

TEST(ProcessTree, ParentsAndChildrenOfARealChain) {
    ShellChain chain;
    EXPECT_EQ(ProcessInfo::parentPid(chain.shell), chain.agent.pid());
    EXPECT_EQ(ProcessInfo::childPids(chain.agent.pid()), std::vector<std::int32_t>{chain.shell});
    EXPECT_EQ(ProcessInfo::childPids(chain.shell), std::vector<std::int32_t>{chain.sleep});
    EXPECT_TRUE(ProcessInfo::childPids(chain.sleep).empty());
    for (const std::int32_t pid : {0, -1, endedPid()}) {
        EXPECT_EQ(ProcessInfo::parentPid(pid), std::nullopt) << pid;
        EXPECT_TRUE(ProcessInfo::childPids(pid).empty()) << pid;
    }
    EXPECT_TRUE(ProcessInfo::hasLiveBackgroundDescendant(chain.agent.pid(), 1));
    EXPECT_TRUE(ProcessInfo::hasLiveBackgroundDescendant(chain.agent.pid(), 6));
    EXPECT_FALSE(ProcessInfo::hasLiveBackgroundDescendant(chain.agent.pid(), 0));
    EXPECT_FALSE(ProcessInfo::hasLiveBackgroundDescendant(chain.sleep, 6));
}

TEST(ProcessTree, AnUnreapedZombieChildIsNoLiveDescendant) {
    AgentStandIn agent(paths::agentStandIn, {"zombie"});
    const auto children = ProcessInfo::childPids(agent.pid());
    ASSERT_EQ(children.size(), 1u);
    const auto stat = ProcessInfo::readStat(children.front());
    ASSERT_TRUE(stat);
    EXPECT_TRUE(ProcessInfo::isZombie(*stat));
    for (const int depth : {1, 6})
        EXPECT_FALSE(ProcessInfo::hasLiveBackgroundDescendant(agent.pid(), depth)) << depth;
}

TEST(ProcessOpenFiles, ListsFilePathsInDescriptorOrderWithRepeats) {
    const std::string folder = std::string(std::getenv("HOME")) + "/open-files";
    std::filesystem::create_directories(folder);
    const std::string first = folder + "/first.lock", second = folder + "/second",
                      removed = folder + "/removed";
    for (const auto& path : {first, second, removed})
        std::ofstream(path) << "x";
    // Started in the folder, it opens its files by their names there.
    AgentStandIn agent(paths::agentStandIn,
                       {"--folder", folder, "files", "first.lock", "second", "first.lock", "removed", "."});
    std::filesystem::remove(removed);
    // Its standard streams, socket pair and pipe are no files; the rest come in descriptor order.
    EXPECT_EQ(ProcessInfo::openFilePaths(agent.pid()),
              (std::vector<std::string>{first, second, first, removed, folder}));
    EXPECT_TRUE(ProcessInfo::openFilePaths(endedPid()).empty());
    EXPECT_TRUE(ProcessInfo::openFilePaths(0).empty());
}

} // namespace
} // namespace vidav::testing
