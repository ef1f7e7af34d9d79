#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vidav {
namespace {

using namespace vidav::testing;

TEST(StatusEngineDispatch, CensusSpeaksOnlyForCensusOnlyClaudeCards) {
    EngineHarness harness;
    harness.session.claudeAgentListOnly = true;

    harness.feed(1, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::working));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    harness.feed(2, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::waiting));
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
    EXPECT_TRUE(harness.session.openPrompts.empty()) << "the census opens no ask";

    harness.feed(3, StatusInput::needsYouDismissed());
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
    harness.feed(4, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::waiting));
    EXPECT_EQ(harness.session.status, AgentActivity::idle) << "a dismissed wait is not raised again";
    harness.feed(5, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::idle));
    harness.feed(6, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::waiting));
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput) << "an idle reading clears the latch";
    harness.feed(7, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::unknown));
    EXPECT_EQ(harness.session.status, AgentActivity::idle);

    // A hook is the agent's own word: the census's wait is dropped and the census speaks no more.
    harness.feed(8, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::waiting));
    harness.feed(9, hook("Notification"));
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
    EXPECT_FALSE(harness.session.claudeAgentListOnly);
    harness.feed(10, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::working));
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
}

TEST(StatusEngineDispatch, ARealAskOnACensusWaitKeepsTheCardsTimeInItsBucket) {
    // The agent's own ask replaces the census's guess: the guessed wait is dropped (to idle) as the ask
    // opens, within the one input, so the card never leaves "needs input" and its age and place stay.
    struct Ask {
        std::string name;
        StatusInput input;
        std::string id;
    };
    const std::vector<Ask> asks = {
        {"a hook connection's ask", StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)),
         "conn:1"},
        {"a child task's ask",
         StatusInput::childTaskAskOpened(prompt("child-task:c1", PromptOrigin::childTask), "c1"),
         "child-task:c1"},
    };
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.name);
        EngineHarness harness;
        harness.session.claudeAgentListOnly = true;
        harness.feed(5, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::waiting));
        ASSERT_EQ(harness.session.status, AgentActivity::needsInput);
        ASSERT_EQ(harness.session.enteredBucketAt, atSecond(5));

        harness.feed(20, ask.input);
        EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
        EXPECT_EQ(harness.session.enteredBucketAt, atSecond(5));
        EXPECT_FALSE(harness.session.claudeAgentListOnly);
        ASSERT_EQ(harness.session.openPrompts.size(), 1u);
        EXPECT_EQ(harness.session.openPrompts.front().id, ask.id);
    }

    // A card whose wait the census did not guess keeps its entry time when a second ask joins the first.
    EngineHarness hooked;
    hooked.feed(5, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
    hooked.feed(20, StatusInput::promptOpened(prompt("conn:2", PromptOrigin::socket)));
    EXPECT_EQ(hooked.session.enteredBucketAt, atSecond(5));
}

TEST(StatusEngineDispatch, CensusIgnoresOtherSources) {
    EngineHarness harness("codex");
    harness.session.claudeAgentListOnly = true;
    harness.feed(1, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::working));
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
}

TEST(StatusEngineDispatch, CardActions) {
    EngineHarness harness;
    harness.feed(1, StatusInput::sessionParked());
    EXPECT_TRUE(harness.session.parked);
    harness.feed(2, StatusInput::sessionUnparked());
    EXPECT_FALSE(harness.session.parked);
    EXPECT_EQ(harness.session.lastActivity, atSecond(2));

    harness.feed(3, StatusInput::sessionArchived());
    EXPECT_TRUE(harness.session.archived);
    EXPECT_EQ(harness.session.archivedAt, atSecond(3));
    harness.feed(4, StatusInput::sessionUnarchived());
    EXPECT_FALSE(harness.session.archived);
    EXPECT_FALSE(harness.session.archivedAt);
    EXPECT_EQ(harness.session.lastActivity, atSecond(4));
    harness.feed(5, StatusInput::sessionUnarchived());
    EXPECT_EQ(harness.session.lastActivity, atSecond(4))
        << "unarchiving a card that is not archived is nothing";

    harness.feed(6, StatusInput::restMoved(SessionRestPhase::dormant));
    EXPECT_EQ(harness.session.manualRestPhase, SessionRestPhase::dormant);

    harness.feed(7, hook("UserPromptSubmit"));
    harness.feed(8, StatusInput::restMoved(SessionRestPhase::pending));
    EXPECT_FALSE(harness.session.manualRestPhase) << "a running card has no rest phase to move";

    harness.feed(9, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
    harness.feed(10, StatusInput::sessionArchived());
    EXPECT_FALSE(harness.session.archived) << "a waiting card is not archived";
}

TEST(StatusEngineDispatch, WitnessUnusableForgetsTheReading) {
    EngineHarness harness;
    harness.session.witnessStatus = PaneStatus::blocked;
    harness.session.witnessSince = kScriptStart;
    harness.session.witnessIsStandIn = true;
    harness.feed(1, StatusInput::witnessUnusable());
    EXPECT_FALSE(harness.session.witnessStatus);
    EXPECT_FALSE(harness.session.witnessSince);
    EXPECT_FALSE(harness.session.witnessIsStandIn);
}

TEST(StatusEngineDispatch, EveryInputReadsTheClockOnceAndStampsThatOneInstant) {
    // A clock that moves one second on every read: two reads within one input would stamp two instants.
    auto reads = std::make_shared<int>(0);
    const StatusEngine engine(VidavClock{[reads] { return atSecond(++*reads); }}, StatusConstants::standard);
    SessionSnapshot session(std::nullopt, VidavClock{[] { return kScriptStart; }});
    session.source = "claude";

    const auto applyOnce = [&](const StatusInput& input) {
        SCOPED_TRACE(input.value.index());
        const int before = *reads;
        engine.apply(input, session);
        EXPECT_EQ(*reads, before + 1);
    };
    applyOnce(hook("UserPromptSubmit", {{"prompt_id", "p1"}}));
    EXPECT_EQ(session.claudeTurnStartedAt, session.enteredBucketAt);

    applyOnce(hook("Stop"));
    EXPECT_EQ(session.postStopSuppressionUntil, session.enteredBucketAt + std::chrono::seconds(5));

    applyOnce(hook("StopFailure", {{"error", "overloaded"}}));
    EXPECT_EQ(session.failure->occurredAt, session.enteredBucketAt);

    applyOnce(StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
    applyOnce(StatusInput::needsYouDismissed());
    applyOnce(StatusInput::tick("s1"));
    applyOnce(StatusInput::sessionArchived());
    EXPECT_EQ(session.archivedAt, atSecond(*reads));

    for (const auto& turnOperation : std::vector<std::function<void()>>{
             [&] { engine.applyTurnStart(session, true); }, [&] { engine.applyTurnActivity(session); },
             [&] { engine.applyTurnEnd(session, false); }}) {
        const int before = *reads;
        turnOperation();
        EXPECT_EQ(*reads, before + 1);
    }
    EXPECT_EQ(session.postStopSuppressionUntil, session.enteredBucketAt + std::chrono::seconds(5));
}

TEST(StatusEngineDispatch, ChildTaskWorkAndAsksTrackAnEpisodeFromRest) {
    EngineHarness harness;
    harness.feed(1, StatusInput::childTaskWorked("c1"));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    EXPECT_TRUE(harness.session.childTaskRunning);
    EXPECT_EQ(harness.session.childTaskEpisodeChildren, std::set<std::string>{"c1"});

    harness.feed(2, StatusInput::childTaskAskOpened(prompt("child-task:c2", PromptOrigin::childTask), "c2"));
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
    EXPECT_EQ(harness.session.childTaskEpisodeChildren, (std::set<std::string>{"c1", "c2"}));

    // The parent's own hook ends the episode bookkeeping.
    harness.feed(3, hook("PostToolUse"));
    EXPECT_FALSE(harness.session.childTaskRunning);
    EXPECT_TRUE(harness.session.childTaskEpisodeChildren.empty());

    EngineHarness running;
    running.feed(0, hook("UserPromptSubmit"));
    running.feed(1, StatusInput::childTaskWorked("c1"));
    EXPECT_FALSE(running.session.childTaskRunning) << "child work inside a running turn is not an episode";
}

} // namespace
} // namespace vidav
