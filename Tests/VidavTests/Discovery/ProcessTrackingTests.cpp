#include "ProcessTrackingTestSupport.h"

#include "ChosenProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vidav::testing {
namespace {

/// The kernel's readers, each look-up counted in `lookups`.
ProcessWalkReaders countingReaders(const std::shared_ptr<int>& lookups) {
    ProcessWalkReaders readers = ProcessWalkReaders::system();
    readers.parentOf = [lookups, parentOf = readers.parentOf](std::int32_t pid) {
        ++*lookups;
        return parentOf(pid);
    };
    readers.executablePath = [lookups, executablePath = readers.executablePath](std::int32_t pid) {
        ++*lookups;
        return executablePath(pid);
    };
    return readers;
}

TEST(ProcessTracking, AnEventOfACardWatchedOnItsOwnProcessLooksNothingUp) {
    auto lookups = std::make_shared<int>(0);
    TrackingFixture fixture(countingReaders(lookups));
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    fixture.addCard("s1", agent.pid(), std::nullopt);
    fixture.tracking->tryMonitorSession("s1");
    ASSERT_EQ(fixture.tracking->monitoredProcess("s1"), identityOf(agent));
    fixture.sessionsTold();

    // Every hook event of the card asks again; the watch already covers the process it records.
    *lookups = 0;
    for (int event = 0; event < 3; ++event)
        fixture.tracking->tryMonitorSession("s1");
    EXPECT_EQ(*lookups, 0);
    EXPECT_EQ(fixture.sessionsTold(), 0);
    EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), identityOf(agent));
}

TEST(ProcessTracking, AKilledAgentSettlesItsCardAtOnceAndTheCardGoesFiveSecondsLater) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    const ProcessIdentity identity = identityOf(agent);
    fixture.addCard("s1", agent.pid(), std::nullopt);

    fixture.tracking->tryMonitorSession("s1");
    EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), identity);
    EXPECT_EQ(fixture.state().cards().at("s1").cliStartTime, identity.startedAt);
    EXPECT_EQ(fixture.tracking->monitorAttachParentPid("s1"), ::getpid());

    agent.kill();
    agent.reap();
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.state().exitingSessions().contains("s1"); }));
    EXPECT_EQ(fixture.state().exitingSessions().at("s1"), identity);
    EXPECT_EQ(fixture.state().cards().at("s1").status, AgentActivity::idle);
    EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), std::nullopt);

    fixture.app.queue.advance(std::chrono::milliseconds(4900));
    EXPECT_TRUE(fixture.state().cards().contains("s1"));
    fixture.app.queue.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(fixture.state().cards().contains("s1"));
    EXPECT_FALSE(fixture.state().exitingSessions().contains("s1"));
}

TEST(ProcessTracking, ArmingOnAGoneProcessHandlesItsExitAtOnceAndASecondReportChangesNothing) {
    TrackingFixture fixture;
    std::optional<ProcessIdentity> gone;
    {
        AgentStandIn agent(paths::agentStandIn, {"wait"});
        gone = identityOf(agent);
    }
    fixture.addCard("s1", gone->pid, gone->startedAt);

    fixture.tracking->monitorProcess("s1", *gone);
    EXPECT_EQ(fixture.state().exitingSessions().at("s1"), *gone);
    EXPECT_EQ(fixture.state().cards().at("s1").status, AgentActivity::idle);
    const std::size_t pending = fixture.app.queue.pendingCount();
    fixture.tracking->handleProcessExit("s1", *gone);
    fixture.tracking->processMonitorFired("s1", *gone);
    EXPECT_EQ(fixture.app.queue.pendingCount(), pending);

    fixture.app.queue.advance(ProcessTracking::exitGracePeriod);
    EXPECT_FALSE(fixture.state().cards().contains("s1"));
}

TEST(ProcessTracking, ACardThatGotAnotherLiveProcessIsWatchedOnItInsteadOfSettled) {
    TrackingFixture fixture;
    AgentStandIn first(paths::agentStandIn, {"wait"});
    AgentStandIn second(paths::agentStandIn, {"wait"});
    fixture.addCard("s1", first.pid(), std::nullopt);
    fixture.tracking->tryMonitorSession("s1");
    // A later hook names the second process.
    const ProcessIdentity next = identityOf(second);
    fixture.state().updateSessions([&](SessionMap& sessions) {
        sessions.at("s1").cliPid = next.pid;
        sessions.at("s1").cliStartTime = next.startedAt;
    });

    first.kill();
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.tracking->monitoredProcess("s1") == next; }));
    EXPECT_FALSE(fixture.state().exitingSessions().contains("s1"));
    EXPECT_EQ(fixture.state().cards().at("s1").status, AgentActivity::working);
    fixture.app.queue.advance(ProcessTracking::exitGracePeriod);
    EXPECT_TRUE(fixture.state().cards().contains("s1"));
}

TEST(ProcessTracking, AnExitReportOfAProcessThatGoesOnIsWatchedAgainOnlyAfterNewActivity) {
    for (const bool activeSince : {true, false}) {
        TrackingFixture fixture;
        AgentStandIn agent(paths::agentStandIn, {"wait"});
        const ProcessIdentity identity = identityOf(agent);
        fixture.addCard("s1", agent.pid(), identity.startedAt);
        fixture.tracking->tryMonitorSession("s1");

        // The sweep reports the exit, yet the process runs on.
        fixture.tracking->handleProcessExit("s1", identity);
        EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), std::nullopt);
        fixture.app.clock.advance(std::chrono::seconds(1));
        if (activeSince)
            fixture.state().updateSessions(
                [&](SessionMap& sessions) { sessions.at("s1").lastActivity = fixture.app.clock.now(); });

        fixture.app.queue.advance(ProcessTracking::exitGracePeriod);
        EXPECT_EQ(fixture.state().cards().contains("s1"), activeSince);
        EXPECT_EQ(fixture.tracking->monitoredProcess("s1"),
                  activeSince ? std::optional(identity) : std::nullopt);
        EXPECT_FALSE(fixture.state().exitingSessions().contains("s1"));
    }
}

TEST(ProcessTracking, RemovingACardStopsItsWatchAndClearsItsExitingMark) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    fixture.addCard("s1", agent.pid(), std::nullopt);
    fixture.tracking->tryMonitorSession("s1");
    fixture.state().setExitingSession("s1", identityOf(agent));

    fixture.state().removeSession("s1", StatusRemovalReason::cardWithdrawn);
    EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), std::nullopt);
    EXPECT_FALSE(fixture.state().exitingSessions().contains("s1"));
    // The stopped watch's process ending later is nobody's news.
    agent.kill();
    fixture.app.queue.runPending();
    EXPECT_FALSE(fixture.state().exitingSessions().contains("s1"));
}

TEST(ProcessTracking, ALocalCodexTerminalCardLosesItsProcessOnceAndIsNeverWatched) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    const ProcessIdentity identity = identityOf(agent);
    // Hosted by the desktop app first, so the card is watched.
    fixture.addCard("t1", agent.pid(), identity.startedAt, "codex");
    fixture.state().updateSessions(
        [](SessionMap& sessions) { sessions.at("t1").termBundleId = "com.openai.codex"; });
    fixture.tracking->monitorProcess("t1", identity);
    ASSERT_EQ(fixture.tracking->monitoredProcess("t1"), identity);
    fixture.state().updateSessions([](SessionMap& sessions) {
        sessions.at("t1").termBundleId.reset();
        sessions.at("t1").codexTerminalHook = true;
    });
    fixture.app.drainTold();

    EXPECT_TRUE(fixture.tracking->enforceCodexTerminalRule("t1"));
    EXPECT_EQ(fixture.tracking->monitoredProcess("t1"), std::nullopt);
    EXPECT_EQ(fixture.state().cards().at("t1").cliPid, std::nullopt);
    EXPECT_EQ(fixture.state().cards().at("t1").cliStartTime, std::nullopt);
    EXPECT_EQ(fixture.sessionsTold(), 1);

    EXPECT_TRUE(fixture.tracking->enforceCodexTerminalRule("t1"));
    fixture.tracking->setSessionProcessIdentity(identity, "t1");
    fixture.tracking->tryMonitorSession("t1");
    fixture.tracking->monitorProcess("t1", identity);
    EXPECT_EQ(fixture.sessionsTold(), 0);
    EXPECT_EQ(fixture.tracking->monitoredProcess("t1"), std::nullopt);
    EXPECT_EQ(fixture.tracking->currentSessionProcessIdentity("t1"), std::nullopt);
    EXPECT_FALSE(fixture.tracking->enforceCodexTerminalRule("no such card"));
}

TEST(ProcessTracking, ResolutionMovesACardFromItsWrapperToTheAgentAndTellsObservers) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"shell"});
    const auto wrapper = ProcessIdentity::current(std::stoi(agent.said()));
    ASSERT_TRUE(wrapper);
    fixture.addCard("s1", wrapper->pid, wrapper->startedAt);
    fixture.app.drainTold();

    EXPECT_EQ(fixture.tracking->resolvedSessionProcessIdentity("s1"), identityOf(agent));
    EXPECT_EQ(fixture.state().cards().at("s1").cliPid, agent.pid());
    EXPECT_EQ(fixture.sessionsTold(), 1);
    fixture.tracking->tryMonitorSession("s1");
    EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), identityOf(agent));
}

TEST(ProcessTracking, ARecordWithoutStartTimeIsNotCompletedWithAProcessThatStartedAfterTheCardWasSeen) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    const ProcessIdentity identity = identityOf(agent);
    fixture.addCard("s1", agent.pid(), std::nullopt);
    // The card last heard from its agent an hour before this process started under the same pid.
    fixture.state().updateSessions([&](SessionMap& sessions) {
        sessions.at("s1").lastActivity = *identity.startedAt - std::chrono::hours(1);
    });

    fixture.tracking->tryMonitorSession("s1");
    EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), std::nullopt);
    EXPECT_EQ(fixture.state().cards().at("s1").cliStartTime, std::nullopt);
    agent.kill();
    fixture.app.queue.advance(ProcessTracking::exitGracePeriod);
    EXPECT_TRUE(fixture.state().cards().contains("s1"));
}

TEST(ProcessTracking, RemoteCardsAndTheStandInWatchNothing) {
    TrackingFixture fixture;
    AgentStandIn agent(paths::agentStandIn, {"wait"});
    fixture.addCard("r1", agent.pid(), std::nullopt);
    fixture.state().updateSessions([](SessionMap& sessions) { sessions.at("r1").remoteHostId = "host-1"; });
    fixture.tracking->tryMonitorSession("r1");
    EXPECT_EQ(fixture.tracking->monitoredProcess("r1"), std::nullopt);

    const auto standInTracking = std::make_shared<ProcessTracking>();
    AppStateFixture standIn{[&](AppStateServices& services) { services.processes = standInTracking; }};
    standIn.addCard("s1").cliPid = agent.pid();
    standInTracking->tryMonitorSession("s1");
    EXPECT_EQ(standInTracking->monitoredProcess("s1"), std::nullopt);
}

/// The pidfds this test process holds.
int heldPidfds() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:[pidfd]")
            ++count;
    }
    return count;
}

/// Cards that all name one agent process, as the hooks of its sessions record it.
struct CardsOfOneProcess {
    static constexpr int count = 40;
    std::shared_ptr<int> lookups = std::make_shared<int>(0);
    TrackingFixture fixture{countingReaders(lookups)};
    AgentStandIn agent{paths::agentStandIn, {"wait"}};
    int pidfdsBefore = heldPidfds();
    std::vector<std::string> ids;

    CardsOfOneProcess() {
        for (int card = 0; card < count; ++card) {
            ids.push_back("card-" + std::to_string(card));
            fixture.addCard(ids.back(), agent.pid(), std::nullopt);
        }
    }

    /// Every card is watched, the first one's walk serving all the others.
    void watchAll() {
        fixture.tracking->tryMonitorSession(ids.front());
        *lookups = 0;
        for (const std::string& id : ids)
            fixture.tracking->tryMonitorSession(id);
        EXPECT_EQ(*lookups, 0) << "a card naming a watched process walks nothing";
        for (const std::string& id : ids) {
            EXPECT_EQ(fixture.tracking->monitoredProcess(id), identityOf(agent)) << id;
            EXPECT_EQ(fixture.state().cards().at(id).cliStartTime, identityOf(agent).startedAt) << id;
        }
    }

    /// The watches' descriptors are closed on the I/O thread.
    bool pidfdsComeTo(int count) {
        return fixture.runUntil([&] { return heldPidfds() == count; });
    }
};

TEST(ProcessTracking, CardsNamingOneProcessShareOneDescriptorUntilTheLastOfThemGoes) {
    CardsOfOneProcess cards;
    cards.watchAll();
    EXPECT_TRUE(cards.pidfdsComeTo(cards.pidfdsBefore + 1)) << heldPidfds();

    // Every card but one goes, in the ways a card leaves its watch: removed, moved to another process, ended.
    AgentStandIn other(paths::agentStandIn, {"wait"});
    // The stand-in keeps a pidfd of its own, as the first one does.
    const int standIns = cards.pidfdsBefore + 1;
    cards.fixture.state().removeSession(cards.ids[0], StatusRemovalReason::cardWithdrawn);
    cards.fixture.tracking->stopMonitor(cards.ids[1]);
    cards.fixture.state().updateSessions([&](SessionMap& sessions) {
        sessions.at(cards.ids[2]).cliPid = other.pid();
        sessions.at(cards.ids[2]).cliStartTime.reset();
    });
    cards.fixture.tracking->tryMonitorSession(cards.ids[2]);
    EXPECT_EQ(cards.fixture.tracking->monitoredProcess(cards.ids[2]), identityOf(other));
    for (std::size_t card = 3; card + 1 < cards.ids.size(); ++card)
        cards.fixture.tracking->stopMonitor(cards.ids[card]);
    EXPECT_EQ(cards.fixture.tracking->monitoredProcess(cards.ids.back()), identityOf(cards.agent));
    EXPECT_EQ(cards.fixture.tracking->monitorAttachParentPid(cards.ids.back()), ::getpid());
    EXPECT_TRUE(cards.pidfdsComeTo(standIns + 2)) << heldPidfds();

    cards.fixture.tracking->stopMonitor(cards.ids.back());
    EXPECT_TRUE(cards.pidfdsComeTo(standIns + 1)) << heldPidfds();
    // The released watch's process ending later is nobody's news; the moved card still hears its own.
    cards.agent.kill();
    cards.agent.reap();
    other.kill();
    ASSERT_TRUE(cards.fixture.runUntil(
        [&] { return cards.fixture.state().exitingSessions().contains(cards.ids[2]); }));
    EXPECT_EQ(cards.fixture.state().exitingSessions().size(), 1u);
    EXPECT_TRUE(cards.pidfdsComeTo(standIns)) << heldPidfds();
}

TEST(ProcessTracking, EveryCardOfOneProcessHearsItsEndAndTheSharedWatchGoesWithIt) {
    CardsOfOneProcess cards;
    cards.watchAll();
    const ProcessIdentity identity = identityOf(cards.agent);

    cards.agent.kill();
    cards.agent.reap();
    ASSERT_TRUE(cards.fixture.runUntil(
        [&] { return cards.fixture.state().exitingSessions().size() == cards.ids.size(); }));
    for (const std::string& id : cards.ids) {
        EXPECT_EQ(cards.fixture.state().exitingSessions().at(id), identity) << id;
        EXPECT_EQ(cards.fixture.state().cards().at(id).status, AgentActivity::idle) << id;
        EXPECT_EQ(cards.fixture.tracking->monitoredProcess(id), std::nullopt) << id;
    }
    EXPECT_TRUE(cards.pidfdsComeTo(cards.pidfdsBefore));

    // A card arriving after the end arms no watch on the ended process: it hears the end at once.
    cards.fixture.addCard("late", identity.pid, identity.startedAt);
    cards.fixture.tracking->monitorProcess("late", identity);
    EXPECT_EQ(cards.fixture.state().exitingSessions().at("late"), identity);
    cards.fixture.app.queue.advance(ProcessTracking::exitGracePeriod);
    EXPECT_TRUE(cards.fixture.state().cards().empty());
    EXPECT_EQ(heldPidfds(), cards.pidfdsBefore);
}

/// A process of Claude Code as the process table shows it: a shell copied to a release path under the
/// temporary home, working in `folder`.
struct FolderAgent {
    std::filesystem::path folder;
    std::unique_ptr<ChosenProcess> process;

    explicit FolderAgent(const std::string& name) : folder(testHome() / "folder-agents" / name) {
        const auto executable = testHome() / ".local/share/claude/versions/8.8.8";
        ChosenProcess::placeShell(executable);
        std::filesystem::create_directories(folder);
        process = std::make_unique<ChosenProcess>(
            executable, std::vector<std::string>{"claude", "-c", ChosenProcess::waitingScript()}, folder,
            std::map<std::string, std::string>{});
    }

    pid_t pid() const { return process->pid(); }
    ProcessIdentity identity() const { return ProcessIdentity{pid(), ProcessInfo::startTime(pid())}; }
};

TEST(ProcessTracking, ACardWithAFolderAndNoProcessIsWatchedOnTheAgentFoundWorkingThere) {
    TrackingFixture fixture;
    FolderAgent agent("found");
    SessionSnapshot& card = fixture.app.addCard("s1");
    card.cwd = agent.folder.string();

    fixture.tracking->tryMonitorSession("s1");
    fixture.tracking->waitForFolderSearches();
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.tracking->monitoredProcess("s1").has_value(); }));
    EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), agent.identity());
    EXPECT_EQ(fixture.state().cards().at("s1").cliPid, agent.pid());
    EXPECT_EQ(fixture.state().cards().at("s1").cliStartTime, agent.identity().startedAt);

    // Another agent's folder, or another agent's process in it, finds nothing.
    SessionSnapshot& gemini = fixture.app.addCard("s2");
    gemini.cwd = agent.folder.string();
    gemini.source = "gemini";
    fixture.monitorAfterFolderSearch("s2");
    fixture.expectUnwatched("s2");
}

TEST(ProcessTracking, EventsWhileACardsSearchWaitsShareItAndTheNextEventAfterItsAnswerSearchesAgain) {
    TrackingFixture fixture;
    const auto folder = testHome() / "folder-agents" / "later";
    std::filesystem::create_directories(folder);
    fixture.app.addCard("s1").cwd = folder.string();

    // A burst of events before any answer: nobody works in the folder yet.
    for (int event = 0; event < 50; ++event)
        fixture.tracking->tryMonitorSession("s1");
    fixture.tracking->waitForFolderSearches();
    fixture.app.queue.runPending();
    fixture.expectUnwatched("s1");

    // The agent starts there; the card's next event finds it.
    FolderAgent agent("later");
    fixture.monitorAfterFolderSearch("s1");
    EXPECT_EQ(fixture.tracking->monitoredProcess("s1"), agent.identity());
}

TEST(ProcessTracking, ARemoteCardStartsNoFolderSearch) {
    TrackingFixture fixture;
    FolderAgent agent("remote");
    SessionSnapshot& card = fixture.app.addCard("r1");
    card.cwd = agent.folder.string();
    card.remoteHostId = "host-1";
    fixture.monitorAfterFolderSearch("r1");
    fixture.expectUnwatched("r1");
    // The card comes back from its host: now its folder is searched.
    fixture.state().updateSessions([](SessionMap& sessions) { sessions.at("r1").remoteHostId.reset(); });
    fixture.monitorAfterFolderSearch("r1");
    EXPECT_EQ(fixture.tracking->monitoredProcess("r1"), agent.identity());
}

TEST(ProcessTracking, ACardRemovedOrGivenALiveProcessWhileTheSearchRunsKeepsWhatItHas) {
    TrackingFixture fixture;
    FolderAgent agent("meanwhile");
    AgentStandIn hooked(paths::agentStandIn, {"wait"});
    for (const char* id : {"removed", "hooked"})
        fixture.app.addCard(id).cwd = agent.folder.string();

    fixture.tracking->tryMonitorSession("removed");
    fixture.tracking->tryMonitorSession("hooked");
    fixture.tracking->waitForFolderSearches();
    // The answers wait on the main queue; meanwhile one card goes and a hook names the other's process.
    fixture.state().removeSession("removed", StatusRemovalReason::cardWithdrawn);
    const ProcessIdentity named = identityOf(hooked);
    fixture.state().updateSessions([&](SessionMap& sessions) {
        sessions.at("hooked").cliPid = named.pid;
        sessions.at("hooked").cliStartTime = named.startedAt;
    });
    fixture.app.queue.runPending();

    EXPECT_FALSE(fixture.state().cards().contains("removed"));
    EXPECT_EQ(fixture.tracking->monitoredProcess("removed"), std::nullopt);
    EXPECT_EQ(fixture.tracking->monitoredProcess("hooked"), named);
    EXPECT_EQ(fixture.state().cards().at("hooked").cliPid, named.pid);
}

TEST(ProcessTracking, ADiscoveredRunningAgentBecomesAWatchedFollowedCardThatGoesFiveSecondsAfterItsExit) {
    TrackingFixture fixture(ProcessWalkReaders::system(), true);
    FolderAgent agent("end-to-end");
    const auto transcript = agent.folder / "4433de9e-3fd4-4ce7-a3e6-034553ca1efe.jsonl";
    std::filesystem::copy_file(sharedFixture("claude-code/bash-turn/transcript.jsonl"), transcript);

    DiscoveredSession find;
    find.sessionId = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";
    find.source = "claude";
    find.cwd = agent.folder.string();
    find.pid = agent.pid();
    find.transcriptPath = transcript.string();
    find.modifiedAt = fixture.app.clock.now();
    fixture.state().discoveryChannel().integrate({find});

    ASSERT_TRUE(fixture.state().cards().contains(find.sessionId));
    const SessionSnapshot& card = fixture.state().cards().at(find.sessionId);
    EXPECT_EQ(card.providerSessionId, find.sessionId);
    EXPECT_EQ(fixture.tracking->monitoredProcess(find.sessionId), agent.identity());
    EXPECT_EQ(fixture.feed->followedSessionCount(), 1u);
    EXPECT_EQ(card.lastUserPrompt, "say hello using bash") << "seeded from the transcript's end";

    agent.process->end();
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.state().exitingSessions().contains(find.sessionId); }));
    EXPECT_EQ(fixture.state().cards().at(find.sessionId).status, AgentActivity::idle);
    fixture.app.queue.advance(ProcessTracking::exitGracePeriod - std::chrono::milliseconds(100));
    EXPECT_TRUE(fixture.state().cards().contains(find.sessionId));
    fixture.app.queue.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(fixture.state().cards().contains(find.sessionId));
}

} // namespace
} // namespace vidav::testing
