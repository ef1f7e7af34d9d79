#include "ZovirOrez/Agents/CodexTerminalRule.h"

#include "FakeHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace vidav::testing;
using Calls = std::vector<std::string>;

const std::string denyReply(StatusReplies::deny);

/// A live local card with a process, a subagent, a background task and a tool running.
SessionSnapshot& liveCard(FakeHost& host, const TestClock& clock, const std::string& sessionId = "s1") {
    SessionSnapshot& card = host.addCard(sessionId);
    card.status = AgentActivity::working;
    card.cliPid = 4242;
    card.cliStartTime = atSecond(1);
    card.subagents.emplace("a1", SubagentState("a1", "general", clock.clock()));
    card.backgroundTasks.push_back(BackgroundTask{"toolu_bg", std::nullopt, "build", atSecond(2)});
    card.currentTool = "Bash";
    card.toolDescription = "make";
    return card;
}

/// A card at rest whose last turn ended cleanly, in a folder the host's git probe found no repository in.
SessionSnapshot& sealableCard(FakeHost& host, const TestClock& clock) {
    SessionSnapshot& card = liveCard(host, clock);
    card.status = AgentActivity::idle;
    card.turnEndSeen = true;
    card.currentTool.reset();
    card.toolDescription.reset();
    card.cwd = "/work/notes";
    host.completedGitProbeCwds["s1"] = "/work/notes";
    return card;
}

void fail(SessionSnapshot& card) {
    card.failure = FailureInfo{"api_error", std::nullopt, atSecond(3)};
    card.status = AgentActivity::needsInput;
}

/// The calls of a removal that drains nothing and takes the card (or keeps it as a tombstone).
Calls plainRemoval(const std::string& sessionId) {
    return {"driverCarryForeignAsks(" + sessionId + ")", "driverPermissionsDrained(" + sessionId + ")",
            "driverSessionLeavingSurface(" + sessionId + ")", "driverSessionRemoved(" + sessionId + ")"};
}

void expectProcessGone(const SessionSnapshot& card) {
    EXPECT_EQ(card.cliPid, std::nullopt);
    EXPECT_EQ(card.cliStartTime, std::nullopt);
    EXPECT_TRUE(card.subagents.empty());
    EXPECT_TRUE(card.backgroundTasks.empty());
}

TEST(StatusDriverRemoval, OnlyAnEndedOrDeadSessionLeavesATombstone) {
    EXPECT_TRUE(mintsTombstones(StatusRemovalReason::sessionEnded));
    EXPECT_TRUE(mintsTombstones(StatusRemovalReason::sessionDied));
    for (StatusRemovalReason reason :
         {StatusRemovalReason::cardWithdrawn, StatusRemovalReason::archiveExpired,
          StatusRemovalReason::archiveRemoved}) {
        SCOPED_TRACE(rawValue(reason));
        EXPECT_FALSE(mintsTombstones(reason));
        SteppingClock clock;
        FakeHost host(clock);
        // Failed, stalled, sealable and archived at once: none of it keeps the card.
        SessionSnapshot& card = sealableCard(host, clock);
        fail(card);
        card.limitStall = LimitStall{"Limit reached", std::nullopt, atSecond(3)};
        card.archived = true;
        host.removeSession("s1", reason);
        EXPECT_FALSE(host.cards.contains("s1"));
        EXPECT_EQ(host.calls, plainRemoval("s1"));
    }
}

TEST(StatusDriverRemoval, AnEndedSessionLeavesAFailureOrStallTombstoneOnce) {
    SteppingClock clock;
    FakeHost host(clock);
    fail(liveCard(host, clock, "failed"));
    liveCard(host, clock, "stalled").limitStall = LimitStall{"Limit reached", std::nullopt, atSecond(3)};
    // Sealable, but only a death seals.
    sealableCard(host, clock);
    clock.at(50);
    for (const char* id : {"failed", "stalled", "s1"})
        host.removeSession(id, StatusRemovalReason::sessionEnded);

    const SessionSnapshot& failed = host.cards.at("failed");
    EXPECT_TRUE(failed.isTombstone);
    EXPECT_EQ(failed.status, AgentActivity::needsInput);
    EXPECT_TRUE(failed.holdsUnseenFailure());
    expectProcessGone(failed);
    const SessionSnapshot& stalled = host.cards.at("stalled");
    EXPECT_TRUE(stalled.isTombstone);
    EXPECT_EQ(stalled.status, AgentActivity::working);
    expectProcessGone(stalled);
    EXPECT_FALSE(host.cards.contains("s1"));
    EXPECT_EQ(
        host.callsTo("driverSessionRemoved"),
        (Calls{"driverSessionRemoved(failed)", "driverSessionRemoved(stalled)", "driverSessionRemoved(s1)"}));

    // A tombstone that ends or dies again stays exactly as it is.
    const SessionMap before = host.cards;
    clock.at(90);
    for (StatusRemovalReason reason : {StatusRemovalReason::sessionEnded, StatusRemovalReason::sessionDied}) {
        host.removeSession("failed", reason);
        host.removeSession("stalled", reason);
    }
    EXPECT_EQ(host.cards, before);
}

TEST(StatusDriverRemoval, OnlyADeadLocalCardAtRestLeavesADoneTombstone) {
    struct Case {
        const char* name;
        std::function<void(SessionSnapshot&, FakeHost&)> change;
        bool sealed;
    };
    const std::vector<Case> cases = {
        {"local, at rest, probe done", [](SessionSnapshot&, FakeHost&) {}, true},
        {"just finished",
         [](SessionSnapshot& card, FakeHost&) { card.status = AgentActivity::finishedFlare; }, true},
        {"no working folder",
         [](SessionSnapshot& card, FakeHost& host) {
             card.cwd.reset();
             host.completedGitProbeCwds.clear();
         },
         true},
        {"remote", [](SessionSnapshot& card, FakeHost&) { card.remoteHostId = "mini"; }, false},
        {"on a git branch", [](SessionSnapshot& card, FakeHost&) { card.gitBranch = "main"; }, false},
        {"probe not done", [](SessionSnapshot&, FakeHost& host) { host.completedGitProbeCwds.clear(); },
         false},
        {"probe of another folder",
         [](SessionSnapshot&, FakeHost& host) { host.completedGitProbeCwds["s1"] = "/work/other"; }, false},
        {"vetoed", [](SessionSnapshot& card, FakeHost&) { card.sealVetoed = true; }, false},
        {"interrupted", [](SessionSnapshot& card, FakeHost&) { card.interrupted = true; }, false},
        {"a clean tree by its git facts",
         [](SessionSnapshot& card, FakeHost&) {
             card.gitFacts = SessionGitFacts{true, true, 0};
         },
         true},
        {"unpushed work by its git facts",
         [](SessionSnapshot& card, FakeHost&) {
             card.gitFacts = SessionGitFacts{true, true, 1};
         },
         false},
        {"remote but ticked done",
         [](SessionSnapshot& card, FakeHost&) {
             card.remoteHostId = "mini";
             card.manuallyDone = true;
         },
         true},
        {"already a tombstone", [](SessionSnapshot& card, FakeHost&) { card.isTombstone = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SteppingClock clock;
        FakeHost host(clock);
        SessionSnapshot& card = sealableCard(host, clock);
        c.change(card, host);
        host.removeSession("s1", StatusRemovalReason::sessionDied);
        ASSERT_EQ(host.cards.contains("s1"), c.sealed);
        if (c.sealed) {
            const SessionSnapshot& tombstone = host.cards.at("s1");
            EXPECT_TRUE(tombstone.exitSealed);
            EXPECT_FALSE(tombstone.isTombstone);
            expectProcessGone(tombstone);
        }
        EXPECT_EQ(host.callsTo("driverSessionRemoved"), Calls{"driverSessionRemoved(s1)"});
    }
}

TEST(StatusDriverRemoval, ATickedCardThatDiesWorkingSettlesAndSeals) {
    SteppingClock clock;
    FakeHost host(clock);
    SessionSnapshot& card = sealableCard(host, clock);
    card.status = AgentActivity::working;
    card.currentTool = "Bash";
    card.toolDescription = "make";
    card.manuallyDone = true;
    clock.at(40);
    host.removeSession("s1", StatusRemovalReason::sessionDied);
    const SessionSnapshot& tombstone = host.cards.at("s1");
    EXPECT_EQ(tombstone.status, AgentActivity::idle);
    EXPECT_EQ(tombstone.currentTool, std::nullopt);
    EXPECT_EQ(tombstone.toolDescription, std::nullopt);
    EXPECT_TRUE(tombstone.exitSealed);
    expectProcessGone(tombstone);
}

TEST(StatusDriverRemoval, AnArchivedRowOutlivesItsProcess) {
    SteppingClock clock;
    FakeHost host(clock);
    SessionSnapshot& card = liveCard(host, clock);
    card.status = AgentActivity::idle;
    card.archived = true;
    const SessionSnapshot before = card;
    host.removeSession("s1", StatusRemovalReason::sessionDied);
    SessionSnapshot expected = before;
    expected.cliPid.reset();
    expected.cliStartTime.reset();
    EXPECT_EQ(host.cards.at("s1"), expected);
    EXPECT_EQ(host.calls, (Calls{"driverCarryForeignAsks(s1)", "driverPermissionsDrained(s1)",
                                 "driverSessionLeavingSurface(s1)",
                                 "driverLog(archived row outlives its process session=s1, appState)",
                                 "driverSessionRemoved(s1)"}));

    // An archived card with an unseen failure dies into a failure tombstone instead.
    fail(host.cards.at("s1"));
    host.removeSession("s1", StatusRemovalReason::sessionDied);
    EXPECT_TRUE(host.cards.at("s1").isTombstone);
}

TEST(StatusDriverRemoval, RemovalReleasesTheCardsAsksFirst) {
    SteppingClock clock;
    FakeHost host(clock);
    liveCard(host, clock);
    host.permissions.push_back(FakePermission::make("s1", "conn:1", {{"tool_use_id", "toolu_1"}}));
    host.permissions.push_back(FakePermission::make("s2", "conn:2"));
    host.questions.push_back(FakeQuestion::make("s1", "conn:3"));
    host.removeSession("s1", StatusRemovalReason::cardWithdrawn);
    EXPECT_FALSE(host.cards.contains("s1"));
    EXPECT_EQ(host.permissionIds(), Calls{"conn:2"});
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.callsTo("answerPermission"), Calls{"answerPermission(conn:1, " + denyReply + ")"});
    EXPECT_EQ(host.callsTo("answerQuestion"), Calls{"answerQuestion(conn:3, {})"});
    EXPECT_EQ(host.calls.back(), "driverSessionRemoved(s1)");
}

TEST(StatusDriverRemoval, AMissingCardStillLeavesTheSurface) {
    SteppingClock clock;
    FakeHost host(clock);
    host.removeSession("ghost", StatusRemovalReason::sessionDied);
    EXPECT_EQ(host.calls, plainRemoval("ghost"));
}

TEST(StatusDriverRemoval, AProtectedAskKeepsItsCardThroughEveryRemovalAndReset) {
    SteppingClock clock;
    FakeHost host(clock);
    fail(liveCard(host, clock));
    host.permissions.push_back(
        FakePermission::make("s1", "conn:1", {{CodexTerminalRule::terminalAskKey, true}}));
    const SessionMap cards = host.cards;
    for (StatusRemovalReason reason :
         {StatusRemovalReason::sessionEnded, StatusRemovalReason::sessionDied,
          StatusRemovalReason::cardWithdrawn, StatusRemovalReason::archiveExpired,
          StatusRemovalReason::archiveRemoved}) {
        SCOPED_TRACE(rawValue(reason));
        host.calls.clear();
        host.removeSession("s1", reason);
        EXPECT_EQ(host.calls,
                  (Calls{"driverCarryForeignAsks(s1)",
                         "driverLog(removal kept a card holding a protected ask session=s1 reason=" +
                             std::string(rawValue(reason)) + ", permissionDeny)"}));
    }
    host.calls.clear();
    host.resetForProcessExit("s1");
    EXPECT_EQ(host.calls,
              (Calls{"driverCarryForeignAsks(s1)",
                     "driverLog(process-exit reset kept a card holding a protected ask session=s1, "
                     "permissionDeny)"}));
    EXPECT_EQ(host.cards, cards);
    EXPECT_EQ(host.permissionIds(), Calls{"conn:1"});
}

TEST(StatusDriverRemoval, ProcessExitResetSettlesALiveCard) {
    SteppingClock clock;
    FakeHost host(clock);
    // At rest already: nothing at all happens, not even the carrying of foreign asks.
    host.addCard("idle").status = AgentActivity::idle;
    host.permissions.push_back(FakePermission::make("idle", "conn:9"));
    host.resetForProcessExit("idle");
    host.resetForProcessExit("ghost");
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.permissionIds(), Calls{"conn:9"});

    liveCard(host, clock);
    host.questions.push_back(FakeQuestion::make("s1", "conn:3"));
    clock.at(30);
    host.resetForProcessExit("s1");
    const SessionSnapshot& card = host.cards.at("s1");
    EXPECT_EQ(card.status, AgentActivity::idle);
    EXPECT_EQ(card.currentTool, std::nullopt);
    EXPECT_EQ(card.toolDescription, std::nullopt);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.callsTo("answerQuestion"), Calls{"answerQuestion(conn:3, {})"});
    EXPECT_EQ(host.calls.front(), "driverCarryForeignAsks(s1)");
    EXPECT_EQ(host.calls.back(), "driverRefresh()");

    // A failed card keeps its failure showing: it is not settled.
    fail(liveCard(host, clock, "failed"));
    host.resetForProcessExit("failed");
    EXPECT_EQ(host.cards.at("failed").status, AgentActivity::needsInput);
    EXPECT_EQ(host.cards.at("failed").currentTool, "Bash");
}

TEST(StatusDriverRemoval, ACardClickAcknowledgesOrConsumes) {
    SteppingClock clock;
    FakeHost host(clock);
    fail(liveCard(host, clock, "live"));
    fail(liveCard(host, clock, "tombstone"));
    host.convertToFailureTombstone("tombstone");
    host.addCard("flare").status = AgentActivity::finishedFlare;
    host.addCard("working").status = AgentActivity::working;
    clock.at(20);

    host.acknowledgeCardClick("live");
    EXPECT_TRUE(host.cards.at("live").failureAcknowledged);
    EXPECT_TRUE(host.callsTo("driverSessionRemoved").empty());

    host.acknowledgeCardClick("tombstone");
    EXPECT_FALSE(host.cards.contains("tombstone"));
    EXPECT_EQ(host.callsTo("driverSessionRemoved"), Calls{"driverSessionRemoved(tombstone)"});

    host.acknowledgeCardClick("flare");
    EXPECT_EQ(host.cards.at("flare").status, AgentActivity::idle);

    host.calls.clear();
    const SessionMap before = host.cards;
    host.acknowledgeCardClick("working");
    host.acknowledgeCardClick("ghost");
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.cards, before);
}

} // namespace
} // namespace vidav
