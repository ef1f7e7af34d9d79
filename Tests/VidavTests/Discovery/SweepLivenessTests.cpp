// The cleanup sweep's process passes with real processes: watched processes that died or whose pid now
// holds another process, cards nobody watches, reparented orphans (the test process adopts them as a
// subreaper), background shells and native-app turn ends.
#include "ProcessTrackingTestSupport.h"

#include "ChosenProcess.h"
#include "TestPaths.h"

#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace vidav::testing {
namespace {

using namespace std::chrono;

bool sweepLogged(const TrackingFixture& fixture, const std::string& line) {
    return std::ranges::find(fixture.app.logLines, "AppState: " + line) != fixture.app.logLines.end();
}

/// A process whose parent ended after it started it, so that this test process, a subreaper while the
/// orphan lives, adopted it. `command` is run in the background by a shell that then exits.
class AdoptedOrphan {
public:
    explicit AdoptedOrphan(const std::string& command) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const std::filesystem::path shell =
            std::filesystem::path(std::getenv("HOME")) / "bin" / "orphan-parent";
        ChosenProcess::placeShell(shell);
        parent_ = std::make_unique<ChosenProcess>(
            shell, std::vector<std::string>{"sh", "-c", command + " & echo ready $!; read line; :"},
            std::getenv("HOME"), std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
        pid_ = parent_->readyPids().at(0);
        parentPid_ = parent_->pid();
        // Until its last exec the background child is a copy of the shell (or setpriv).
        for (int attempt = 0; attempt < 10000; ++attempt) {
            const auto executable = ProcessInfo::linkedExecutablePath(pid_);
            if (executable && (executable->ends_with("/sleep") || executable->ends_with("/codex")))
                break;
            ::usleep(1000);
        }
    }
    ~AdoptedOrphan() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    pid_t pid() const { return pid_; }
    pid_t parentPid() const { return parentPid_; }
    /// Ends the parent; the orphan is ours from then on.
    void orphan() { parent_->end(); }
    /// Waits for the orphan's end; the signal that ended it, 0 when it exited by itself.
    int reap() {
        reaped_ = true;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    /// Still there (a zombie counts as ended).
    bool runs() const {
        const auto stat = ProcessInfo::readStat(pid_);
        return stat && !ProcessInfo::isZombie(*stat);
    }

private:
    std::unique_ptr<ChosenProcess> parent_;
    pid_t pid_ = 0;
    pid_t parentPid_ = 0;
    bool reaped_ = false;
};

TEST(SweepLiveness, ADeadWatchedProcessGoesToExitHandlingAfterTheLoop) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    AgentStandIn other(paths::agentStandIn, {"wait"});
    fixture.addCard("dead", agent.pid(), std::nullopt);
    fixture.addCard("alive", other.pid(), std::nullopt);
    fixture.tracking->tryMonitorSession("dead");
    fixture.tracking->tryMonitorSession("alive");
    const ProcessIdentity identity = identityOf(agent);

    agent.kill();
    agent.reap();
    // The watch's own report waits on the main queue: the sweep finds the exit first.
    fixture.state().cleanupIdleSessions();
    EXPECT_EQ(fixture.state().exitingSessions().at("dead"), identity);
    EXPECT_EQ(fixture.state().cards().at("dead").status, AgentActivity::idle);
    EXPECT_EQ(fixture.tracking->monitoredProcess("dead"), std::nullopt);
    EXPECT_EQ(fixture.tracking->monitoredProcess("alive"), identityOf(other));
    EXPECT_EQ(fixture.state().cards().at("alive").status, AgentActivity::working);

    fixture.app.queue.advance(ProcessTracking::exitGracePeriod);
    EXPECT_FALSE(fixture.state().cards().contains("dead"));
    EXPECT_TRUE(fixture.state().cards().contains("alive"));
}

TEST(SweepLiveness, AnUnwatchedCardWhosePidNowHoldsALaterProcessIsHandledAsExited) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    const ProcessIdentity now = identityOf(agent);
    const ProcessIdentity earlier{now.pid, *now.startedAt - minutes(5)};
    fixture.addCard("working", earlier.pid, earlier.startedAt);
    fixture.addCard("idle", earlier.pid, earlier.startedAt);
    fixture.state().updateSessions([](SessionMap& cards) { cards.at("idle").status = AgentActivity::idle; });

    fixture.state().cleanupIdleSessions();
    EXPECT_FALSE(fixture.state().cards().contains("idle")) << "an idle card whose process is gone";
    EXPECT_EQ(fixture.state().exitingSessions().at("working"), earlier) << "a working one settles first";
    EXPECT_EQ(fixture.state().cards().at("working").status, AgentActivity::idle);
}

TEST(SweepLiveness, EverySweepFindsTheEndOfAProcessNobodyWatchesHoweverItCameToBeUnwatched) {
    TrackingFixture fixture;
    AgentStandIn unwatched(paths::agentStandIn, {"wait"});
    AgentStandIn watched(paths::agentStandIn, {"wait"});
    const ProcessIdentity unwatchedProcess = identityOf(unwatched);
    const ProcessIdentity watchedProcess = identityOf(watched);
    std::optional<ProcessIdentity> gone;
    {
        AgentStandIn agent(paths::agentStandIn, {"wait"});
        gone = identityOf(agent);
    }
    fixture.addCard("unwatched", unwatchedProcess.pid, unwatchedProcess.startedAt);
    fixture.addCard("watched", watchedProcess.pid, watchedProcess.startedAt);
    fixture.app.addCard("named-later");
    fixture.tracking->tryMonitorSession("watched");
    ASSERT_EQ(fixture.tracking->monitoredProcess("watched"), watchedProcess);

    // Every process runs: the sweep leaves the cards as they are. The tracker's own pass alone, as the
    // sweep's other passes may change every card and so hide a card the tracker lost sight of.
    fixture.tracking->sweepUnmonitoredCards();
    ASSERT_EQ(fixture.state().cards().size(), 3u);
    ASSERT_TRUE(fixture.state().exitingSessions().empty());

    // Then, none of these three cards changing at the time of the sweep that follows: a process nobody
    // watches ends, a watch is dropped (as an event's side effect drops it) before its process ends, and a
    // card nobody watched is given a process that has gone.
    fixture.tracking->stopMonitor("watched");
    fixture.state().cardStore().update({"named-later"}, [&](const std::string&, SessionSnapshot& card) {
        card.cliPid = gone->pid;
        card.cliStartTime = gone->startedAt;
    });
    unwatched.kill();
    unwatched.reap();
    watched.kill();
    watched.reap();
    fixture.tracking->sweepUnmonitoredCards();
    const auto& exiting = fixture.state().exitingSessions();
    EXPECT_EQ(exiting.count("unwatched") ? exiting.at("unwatched") : ProcessIdentity{}, unwatchedProcess);
    EXPECT_EQ(exiting.count("watched") ? exiting.at("watched") : ProcessIdentity{}, watchedProcess);
    EXPECT_EQ(exiting.count("named-later") ? exiting.at("named-later") : ProcessIdentity{}, *gone);

    fixture.app.queue.advance(ProcessTracking::exitGracePeriod);
    EXPECT_TRUE(fixture.state().cards().empty());
}

TEST(SweepLiveness, AnExitAlreadyMarkedWithTheSameIdentityIsPassedOver) {
    TrackingFixture fixture;
    std::optional<ProcessIdentity> gone;
    {
        AgentStandIn agent(paths::agentStandIn, {"wait"});
        gone = identityOf(agent);
    }
    for (const char* id : {"same", "other"}) {
        fixture.addCard(id, gone->pid, gone->startedAt);
        fixture.state().updateSessions([&](SessionMap& cards) { cards.at(id).status = AgentActivity::idle; });
    }
    fixture.state().setExitingSession("same", *gone);
    fixture.state().setExitingSession("other", ProcessIdentity{gone->pid, *gone->startedAt - seconds(1)});
    fixture.state().cleanupIdleSessions();
    EXPECT_TRUE(fixture.state().cards().contains("same"));
    EXPECT_FALSE(fixture.state().cards().contains("other"));
}

TEST(SweepLiveness, AReparentedOrphanIsTerminatedAndItsCardGoes) {
    for (const bool parked : {false, true}) {
        SCOPED_TRACE(parked ? "parked" : "plain");
        TrackingFixture fixture;
        AdoptedOrphan orphan("sleep 1000");
        fixture.addCard("s1", orphan.pid(), std::nullopt);
        fixture.state().updateSessions([&](SessionMap& cards) { cards.at("s1").parked = parked; });
        fixture.tracking->monitorProcess("s1", *ProcessIdentity::current(orphan.pid()));
        EXPECT_EQ(fixture.tracking->monitorAttachParentPid("s1"), orphan.parentPid());

        fixture.state().cleanupIdleSessions();
        EXPECT_TRUE(fixture.state().cards().contains("s1")) << "its parent still runs";

        orphan.orphan();
        fixture.state().cleanupIdleSessions();
        EXPECT_TRUE(sweepLogged(fixture, "terminating reparented orphan pid=" + std::to_string(orphan.pid()) +
                                             " session=s1"));
        EXPECT_EQ(orphan.reap(), SIGTERM);
        EXPECT_EQ(fixture.state().cards().contains("s1"), parked) << "a parked card stays";
    }
}

TEST(SweepLiveness, OrphansOfCodexAndDesktopAppCardsAreNeverSignalled) {
    TrackingFixture fixture;
    AdoptedOrphan codex("sleep 1000");
    AdoptedOrphan native("sleep 1000");
    fixture.addCard("codexapp:thread", codex.pid(), std::nullopt, "codex");
    fixture.addCard("native", native.pid(), std::nullopt, "cursor");
    fixture.state().updateSessions(
        [](SessionMap& cards) { cards.at("native").termBundleId = "com.todesktop.230313mzl4w4u92"; });
    // Its desktop app runs, so the host-application pass keeps the card.
    fixture.state().cleanupSweep().setRunningBundleIdsOverride(
        std::set<std::string>{"com.todesktop.230313mzl4w4u92"});
    fixture.tracking->monitorProcess("codexapp:thread", *ProcessIdentity::current(codex.pid()));
    fixture.tracking->monitorProcess("native", *ProcessIdentity::current(native.pid()));
    codex.orphan();
    native.orphan();

    fixture.state().cleanupIdleSessions();
    EXPECT_TRUE(codex.runs());
    EXPECT_TRUE(native.runs());
    EXPECT_EQ(fixture.state().cards().size(), 2u);
    EXPECT_TRUE(fixture.app.logLines.empty()) << ::testing::PrintToString(fixture.app.logLines);
}

TEST(SweepLiveness, AnOrphanIsSparedWhenItCannotBeTold) {
    const std::filesystem::path home = std::getenv("HOME");
    std::filesystem::create_directories(home / "bin");
    std::filesystem::copy_file("/usr/bin/sleep", home / "bin" / "codex",
                               std::filesystem::copy_options::overwrite_existing);
    struct Case {
        const char* name;
        std::string command;
        bool withStartTime;
        bool unreadable;
    };
    const std::vector<Case> cases{
        {"a Codex host", (home / "bin" / "codex").string() + " 1000", true, false},
        {"an unreadable executable", "sleep 1000", true, true},
        {"no start time to vouch for the pid", "sleep 1000", false, false},
        {"another user's process", "setpriv --reuid=65534 --regid=65534 --clear-groups sleep 1000", true,
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto hidden = std::make_shared<pid_t>(0);
        ProcessWalkReaders readers = ProcessWalkReaders::system();
        readers.executablePath = [hidden, read = readers.executablePath](std::int32_t pid) {
            return pid == *hidden ? std::nullopt : read(pid);
        };
        TrackingFixture fixture(readers);
        AdoptedOrphan orphan(each.command);
        if (each.unreadable)
            *hidden = orphan.pid();
        fixture.addCard("s1", orphan.pid(), std::nullopt);
        auto identity = *ProcessIdentity::current(orphan.pid());
        if (!each.withStartTime)
            identity.startedAt.reset();
        fixture.tracking->monitorProcess("s1", identity);
        orphan.orphan();

        fixture.state().cleanupIdleSessions();
        EXPECT_TRUE(
            sweepLogged(fixture, "orphan signal withheld from a Codex host or an unreadable process pid=" +
                                     std::to_string(orphan.pid()) + " session=s1"))
            << ::testing::PrintToString(fixture.app.logLines);
        EXPECT_TRUE(orphan.runs());
        EXPECT_TRUE(fixture.state().cards().contains("s1"));
    }
}

TEST(SweepLiveness, TheIdleTimeoutCountsWholeMinutesOfAWatchedCard) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    fixture.addCard("s1", agent.pid(), std::nullopt);
    fixture.tracking->tryMonitorSession("s1");
    fixture.state().updateSessions([&](SessionMap& cards) {
        cards.at("s1").status = AgentActivity::idle;
        cards.at("s1").lastActivity = fixture.app.clock.now() - minutes(359) - seconds(59);
    });
    fixture.app.settings.setValue("sessionTimeout", 360);
    fixture.state().cleanupIdleSessions();
    EXPECT_TRUE(fixture.state().cards().contains("s1")) << "359 minutes; a watched card has no floor";

    fixture.app.clock.advance(seconds(1));
    fixture.state().cleanupIdleSessions();
    EXPECT_FALSE(fixture.state().cards().contains("s1"));
    EXPECT_TRUE(sweepLogged(fixture, "idle sweep removed session=s1 idle=360m timeout=360m"));
}

TEST(SweepLiveness, BackgroundTasksCloseOnlyOnceTheAgentHasNoLiveBackgroundChild) {
    TrackingFixture fixture;
    AgentStandIn withChild(paths::agentStandIn, {"shell"});
    AgentStandIn alone(paths::agentStandIn, {"wait"});
    const auto ledger = [&](std::int32_t pid, const std::string& id) {
        fixture.addCard(id, pid, std::nullopt);
        fixture.state().updateSessions([&](SessionMap& cards) {
            BackgroundTask old;
            old.toolUseId = "old";
            old.startedAt = fixture.app.clock.now() - seconds(12);
            BackgroundTask young;
            young.toolUseId = "young";
            young.startedAt = fixture.app.clock.now() - seconds(8);
            cards.at(id).backgroundTasks = {old, young};
        });
    };
    ledger(withChild.pid(), "busy");
    ledger(alone.pid(), "done");
    ledger(alone.pid(), "remote");
    fixture.state().updateSessions([](SessionMap& cards) { cards.at("remote").remoteHostId = "host"; });

    fixture.state().cleanupIdleSessions();
    const auto taskIds = [&](const std::string& id) {
        std::vector<std::string> ids;
        for (const BackgroundTask& task : fixture.state().cards().at(id).backgroundTasks)
            ids.push_back(task.toolUseId);
        return ids;
    };
    EXPECT_EQ(taskIds("busy"), (std::vector<std::string>{"old", "young"})) << "its shell still runs";
    EXPECT_EQ(taskIds("done"), (std::vector<std::string>{"young"})) << "only the task of 10 s or more";
    EXPECT_EQ(taskIds("remote"), (std::vector<std::string>{"old", "young"}));
}

TEST(SweepLiveness, ANativeAppCardsTurnEndsByItsRecordsReadOncePerActivityOrBySilence) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    auto reads = std::make_shared<std::vector<std::string>>();
    auto finished = std::make_shared<std::map<std::string, TimePoint>>();
    fixture.state().cleanupSweep().setFinishedTurnReader(
        [reads, finished](const std::string& id, const SessionSnapshot&) -> std::optional<TimePoint> {
            reads->push_back(id);
            const auto found = finished->find(id);
            return found == finished->end() ? std::nullopt : std::optional(found->second);
        });
    fixture.state().cleanupSweep().setRunningBundleIdsOverride(
        std::set<std::string>{"com.todesktop.230313mzl4w4u92"});
    const TimePoint start = fixture.app.clock.now();
    for (const char* id : {"b", "a", "late", "silent"}) {
        fixture.addCard(id, agent.pid(), identityOf(agent).startedAt, "cursor");
        fixture.state().updateSessions([&](SessionMap& cards) {
            cards.at(id).termBundleId = "com.todesktop.230313mzl4w4u92";
            cards.at(id).lastActivity = start - seconds(2);
        });
        fixture.tracking->tryMonitorSession(id);
        ASSERT_TRUE(fixture.tracking->monitoredProcess(id)) << id;
    }
    (*finished)["a"] = start - seconds(2) + milliseconds(500);
    (*finished)["b"] = start - seconds(2) - milliseconds(500);
    (*finished)["late"] = start - seconds(4);
    const auto announced = [&](const std::string& id) {
        const SessionSnapshot& card = fixture.state().cards().at(id);
        return card.witnessStatus == WitnessSample::PaneStatus::idle && card.witnessIsStandIn;
    };

    fixture.state().cleanupIdleSessions();
    EXPECT_TRUE(reads->empty()) << "quiet for 2 s: nothing is read";

    fixture.app.clock.advance(seconds(1));
    fixture.state().cleanupIdleSessions();
    EXPECT_EQ(*reads, (std::vector<std::string>{"a", "b", "late", "silent"})) << "quiet for exactly 3 s";
    EXPECT_TRUE(announced("a"));
    EXPECT_TRUE(announced("b")) << "half a second before the activity still counts";
    EXPECT_FALSE(announced("late")) << "two seconds before it does not";
    EXPECT_FALSE(announced("silent"));

    reads->clear();
    fixture.app.clock.set(start - seconds(2) + seconds(30));
    fixture.state().cleanupIdleSessions();
    EXPECT_TRUE(reads->empty()) << "the activity did not move: no second read";
    EXPECT_FALSE(announced("silent")) << "quiet for exactly 30 s";
    fixture.app.clock.advance(milliseconds(1));
    fixture.state().cleanupIdleSessions();
    EXPECT_TRUE(announced("late"));
    EXPECT_TRUE(announced("silent"));

    fixture.state().updateSessions(
        [&](SessionMap& cards) { cards.at("silent").lastActivity = fixture.app.clock.now() - seconds(5); });
    fixture.state().cleanupIdleSessions();
    EXPECT_EQ(*reads, std::vector<std::string>{"silent"}) << "read again once its activity moved";
}

} // namespace
} // namespace vidav::testing
