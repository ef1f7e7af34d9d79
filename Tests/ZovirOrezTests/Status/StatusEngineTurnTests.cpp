#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vidav {
namespace {

using namespace vidav::testing;

struct TurnCase {
    std::string name;
    std::string source = "claude";
    std::function<void(SessionSnapshot&)> setUp;
    std::vector<ScriptStep> steps;
    AgentActivity status;
    std::optional<bool> flareSuppressed = {};
    std::optional<bool> interrupted = {};
};

BackgroundTask task(std::string id, bool isMonitor) {
    return BackgroundTask{std::move(id), std::nullopt, "watch the build", kScriptStart,
                          false,         false,        isMonitor};
}

TEST(StatusEngineTurns, ScriptsEndInTheExpectedState) {
    const std::vector<TurnCase> cases = {
        {.name = "a prompt starts work",
         .steps = {{0, hook("UserPromptSubmit")}},
         .status = AgentActivity::working},
        {.name = "a stop gives the finished flare",
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("Stop")}},
         .status = AgentActivity::finishedFlare,
         .flareSuppressed = false,
         .interrupted = false},
        {.name = "a stop by the user suppresses the flare",
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("Stop", {{"stop_reason", "user"}})}},
         .status = AgentActivity::finishedFlare,
         .flareSuppressed = true,
         .interrupted = true},
        {.name = "an interrupted stop suppresses the flare and a later plain stop keeps it interrupted",
         .steps = {{0, hook("UserPromptSubmit")},
                   {5, hook("Stop", {{"stop_reason", " interrupted\n"}})},
                   {6, hook("Stop")}},
         .status = AgentActivity::finishedFlare,
         .flareSuppressed = true,
         .interrupted = true},
        {.name = "another stop reason is an ordinary finish",
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("Stop", {{"stop_reason", "end_turn"}})}},
         .status = AgentActivity::finishedFlare,
         .flareSuppressed = false,
         .interrupted = false},
        {.name = "the flare holds at 599 s",
         .steps = {{0, hook("UserPromptSubmit")}, {10, hook("Stop")}, {609, StatusInput::tick("s1")}},
         .status = AgentActivity::finishedFlare},
        {.name = "the flare is idle at 600 s",
         .steps = {{0, hook("UserPromptSubmit")}, {10, hook("Stop")}, {610, StatusInput::tick("s1")}},
         .status = AgentActivity::idle},
        {.name = "seeing the flare ends it",
         .steps = {{0, hook("UserPromptSubmit")}, {10, hook("Stop")}, {11, StatusInput::flareConsumed()}},
         .status = AgentActivity::idle},
        {.name = "a session start from working is idle",
         .steps = {{0, hook("UserPromptSubmit")}, {1, hook("SessionStart")}},
         .status = AgentActivity::idle},
        {.name = "a session start from waiting is idle",
         .steps = {{0, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket))},
                   {1, hook("SessionStart")}},
         .status = AgentActivity::idle},
        {.name = "a session start from an unseen failure is idle",
         .steps = {{0, hook("StopFailure")}, {1, hook("SessionStart")}},
         .status = AgentActivity::idle},
        {.name = "a tool event keeps a session working",
         .steps = {{0, hook("PreToolUse")}, {1, hook("PostToolUse")}, {2, hook("PostToolUseFailure")}},
         .status = AgentActivity::working},
        {.name = "a tool result does not pull a waiting session out of needs input",
         .steps = {{0, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket))},
                   {1, hook("PostToolUse")}},
         .status = AgentActivity::needsInput},
        {.name = "names without a rule change nothing",
         .steps = {{0, hook("SubagentStop")}, {1, hook("PostCompact")}, {2, hook("PermissionRequest")}},
         .status = AgentActivity::idle},
        {.name = "an agent response ends a cursor turn",
         .source = "cursor",
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("AfterAgentResponse")}},
         .status = AgentActivity::finishedFlare,
         .flareSuppressed = false},
        {.name = "an agent response only keeps a claude turn working",
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("AfterAgentResponse")}},
         .status = AgentActivity::working},
        {.name = "a cancelled cline round suppresses the flare",
         .source = "cline",
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("TaskCancel")}},
         .status = AgentActivity::finishedFlare,
         .flareSuppressed = true,
         .interrupted = true},
        {.name = "a completed cline round gives the flare",
         .source = "cline",
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("TaskComplete")}},
         .status = AgentActivity::finishedFlare,
         .flareSuppressed = false},
        {.name = "a turn end with real background work keeps working in the background",
         .setUp =
             [](SessionSnapshot& s) {
                 s.backgroundTasks = {task("t1", true), task("t2", false)};
             },
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("Stop")}},
         .status = AgentActivity::workingBackground},
        {.name = "monitors alone are no background work",
         .setUp = [](SessionSnapshot& s) { s.backgroundTasks = {task("t1", true)}; },
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("Stop")}},
         .status = AgentActivity::finishedFlare},
        {.name = "a turn end while a subagent works keeps working",
         .setUp = [](SessionSnapshot& s) { addSubagent(s, "a1", AgentActivity::working); },
         .steps = {{0, hook("UserPromptSubmit")}, {5, hook("Stop")}},
         .status = AgentActivity::working},
        {.name = "a turn end while waiting keeps needs input",
         .steps = {{0, hook("UserPromptSubmit")},
                   {1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket))},
                   {2, hook("Stop")}},
         .status = AgentActivity::needsInput},
        {.name = "a finish while a failure is unseen still asks for attention",
         .setUp =
             [](SessionSnapshot& s) {
                 s.failure = FailureInfo{"overloaded", std::nullopt, kScriptStart};
                 s.setStatus(AgentActivity::working, kScriptStart);
             },
         .steps = {{2, hook("Stop")}},
         .status = AgentActivity::needsInput,
         .flareSuppressed = false},
        {.name = "an unobserved rest is quiet",
         .steps = {{0, hook("UserPromptSubmit")}, {5, StatusInput::observationEnded()}},
         .status = AgentActivity::idle,
         .flareSuppressed = false},
        {.name = "observation ended and then the end known gives the flare",
         .steps = {{0, hook("UserPromptSubmit")},
                   {5, StatusInput::observationEnded()},
                   {9, StatusInput::unobservedTurnEnded()}},
         .status = AgentActivity::finishedFlare,
         .flareSuppressed = false},
        {.name = "an unobserved end from working gives the flare as well",
         .steps = {{0, hook("UserPromptSubmit")}, {9, StatusInput::unobservedTurnEnded()}},
         .status = AgentActivity::finishedFlare},
    };

    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness(c.source);
        if (c.setUp)
            c.setUp(harness.session);
        runScript(harness, c.steps);
        EXPECT_EQ(harness.session.status, c.status);
        if (c.flareSuppressed) {
            EXPECT_EQ(harness.session.flareSuppressed, *c.flareSuppressed);
        }
        if (c.interrupted) {
            EXPECT_EQ(harness.session.interrupted, *c.interrupted);
        }
        if (c.status != AgentActivity::needsInput) {
            EXPECT_TRUE(harness.session.openPrompts.empty());
        }
    }
}

TEST(StatusEngineTurns, SessionEndReturnsExactlyOneRemovalAndLeavesTheSessionAlone) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    const SessionSnapshot before = harness.session;

    EXPECT_EQ(harness.feed(1, hook("SessionEnd", {{"session_id", nullptr}})),
              std::vector{SideEffect::removeSession("default")});
    EXPECT_EQ(harness.feed(2, hook("SessionEnd")), std::vector{SideEffect::removeSession("s1")});
    EXPECT_EQ(harness.session.status, before.status);
    EXPECT_EQ(harness.session.enteredBucketAt, before.enteredBucketAt);
}

TEST(StatusEngineTurns, SessionStartClearsEveryMarkOfThePreviousRunFromAnyStatus) {
    const LimitStall stall =
        *LimitStall::make("rate_limit", "limit", std::nullopt, kScriptStart, LimitStall::Source::transcript);
    const ServerWait wait =
        *ServerWait::make("server_error", "529", kScriptStart, ServerWait::Source::transcript);
    for (const AgentActivity from :
         {AgentActivity::working, AgentActivity::workingBackground, AgentActivity::needsInput,
          AgentActivity::finishedFlare, AgentActivity::idle}) {
        SCOPED_TRACE(rawValue(from));
        EngineHarness harness;
        SessionSnapshot& s = harness.session;
        s.setStatus(from, kScriptStart);
        if (from == AgentActivity::needsInput)
            s.openPrompt(prompt("conn:1", PromptOrigin::socket), kScriptStart);
        s.failure = FailureInfo{"overloaded", std::nullopt, kScriptStart};
        s.limitStall = stall;
        s.serverWait = wait;
        s.lastTailError = TailErrorRecord{.reason = "overloaded"};
        s.recordedSubagentDeaths = {"subagent Explore stopped responding"};
        s.reapedSubagentDeaths.emplace("a1", ReapedSubagentDeath{.agentType = "Explore", .reason = "gone"});
        s.isTombstone = true;
        s.turnEndSeen = true;
        s.turnEndStamped = true;
        s.unobservedRestPending = true;
        s.claudeTurnPromptId = "p1";
        s.claudeTurnStartedAt = kScriptStart;
        s.pendingInterruptAskIds = {"conn:1"};

        EXPECT_TRUE(harness.feed(5, hook("SessionStart")).empty());
        EXPECT_EQ(s.status, AgentActivity::idle);
        EXPECT_TRUE(s.openPrompts.empty());
        EXPECT_FALSE(s.failure);
        EXPECT_FALSE(s.failureAcknowledged);
        EXPECT_FALSE(s.limitStall);
        EXPECT_FALSE(s.serverWait);
        EXPECT_FALSE(s.lastTailError);
        EXPECT_TRUE(s.recordedSubagentDeaths.empty());
        EXPECT_TRUE(s.reapedSubagentDeaths.empty());
        EXPECT_FALSE(s.isTombstone);
        EXPECT_FALSE(s.turnEndSeen);
        EXPECT_FALSE(s.turnEndStamped);
        EXPECT_FALSE(s.unobservedRestPending);
        EXPECT_FALSE(s.claudeTurnPromptId);
        EXPECT_FALSE(s.claudeTurnStartedAt);
        EXPECT_TRUE(s.pendingInterruptAskIds.empty());
        EXPECT_FALSE(s.flareSuppressed);
    }
}

TEST(StatusEngineTurns, ToolStartWhileAnAskIsOpenKeepsWaitingButClearsTheStopsAndTurnEndMarks) {
    EngineHarness harness;
    SessionSnapshot& s = harness.session;
    harness.feed(0, hook("UserPromptSubmit", {{"prompt_id", "p1"}}));
    harness.feed(1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
    harness.feed(2, StatusInput::transcriptTurnInterrupted({.promptId = "p1"}));
    harness.feed(
        3, StatusInput::limitStallDetected(*LimitStall::make("rate_limit", "limit", std::nullopt, atSecond(3),
                                                             LimitStall::Source::transcript),
                                           false));
    harness.feed(
        3, StatusInput::serverWaitDetected(
               *ServerWait::make("server_error", "529", atSecond(3), ServerWait::Source::transcript), false));
    ASSERT_EQ(s.pendingInterruptAskIds, std::set<std::string>{"conn:1"});
    ASSERT_TRUE(s.limitStall && s.serverWait);
    s.turnEndSeen = true;
    s.turnEndStamped = true;
    s.unobservedRestPending = true;
    s.needsYouDismissLatch = true;

    harness.feed(4, hook("PreToolUse"));
    EXPECT_EQ(s.status, AgentActivity::needsInput);
    ASSERT_EQ(s.openPrompts.size(), 1u);
    EXPECT_EQ(s.enteredBucketAt, atSecond(1)) << "still waiting: the bucket did not change";
    EXPECT_FALSE(s.limitStall);
    EXPECT_FALSE(s.serverWait);
    EXPECT_FALSE(s.turnEndSeen);
    EXPECT_FALSE(s.turnEndStamped);
    EXPECT_FALSE(s.unobservedRestPending);
    EXPECT_FALSE(s.needsYouDismissLatch);
    EXPECT_TRUE(s.pendingInterruptAskIds.empty())
        << "the tool ran, so the ask no longer ends the turn interrupted";

    harness.feed(5, StatusInput::promptSocketDisconnected("conn:1"));
    EXPECT_EQ(s.status, AgentActivity::working);
}

TEST(StatusEngineTurns, TurnEndStampsTheEndAndOpensThePostStopWindow) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit", {{"prompt_id", " p-1 "}}));
    EXPECT_EQ(harness.session.claudeTurnPromptId, "p-1");
    EXPECT_EQ(harness.session.claudeTurnStartedAt, atSecond(0));
    EXPECT_FALSE(harness.session.turnEndSeen);

    harness.feed(30, hook("Stop"));
    EXPECT_TRUE(harness.session.turnEndSeen);
    EXPECT_TRUE(harness.session.turnEndStamped);
    EXPECT_EQ(harness.session.postStopSuppressionUntil, atSecond(35));
    EXPECT_EQ(harness.session.enteredBucketAt, atSecond(30)) << "working to the flare changes the bucket";
}

TEST(StatusEngineTurns, TurnEndWhileWaitingKeepsTheAsksButStillStampsTheEnd) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    harness.feed(1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
    harness.feed(2, hook("Stop", {{"stop_reason", "user"}}));
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
    ASSERT_EQ(harness.session.openPrompts.size(), 1u);
    EXPECT_TRUE(harness.session.turnEndSeen);
    EXPECT_TRUE(harness.session.turnEndStamped);
    EXPECT_TRUE(harness.session.interrupted);
    EXPECT_EQ(harness.session.postStopSuppressionUntil, atSecond(7));

    // Answering after the end: the agent carries on with the answer.
    harness.feed(3, StatusInput::promptResolved("conn:1"));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
}

TEST(StatusEngineTurns, SubagentPromptStartsATurnButKeepsTheMainTurnsIdentity) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit", {{"prompt_id", "main"}}));
    harness.feed(5, hook("UserPromptSubmit", {{"prompt_id", "sub"}, {"agent_id", "a1"}}));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    EXPECT_EQ(harness.session.claudeTurnPromptId, "main");
    EXPECT_EQ(harness.session.claudeTurnStartedAt, atSecond(0));

    // Any later main-agent hook only fills a missing id, never replaces one.
    harness.session.claudeTurnPromptId.reset();
    harness.feed(6, hook("PreToolUse", {{"prompt_id", "later"}}));
    EXPECT_EQ(harness.session.claudeTurnPromptId, "later");
}

TEST(StatusEngineTurns, AcknowledgedFailureEndsWithANormalTurnButNotAnInterruptedOne) {
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "normal");
        EngineHarness harness;
        harness.feed(0, hook("StopFailure", {{"error", "overloaded"}}));
        harness.feed(1, StatusInput::failureAcknowledged());
        ASSERT_EQ(harness.session.status, AgentActivity::idle);
        harness.engine.applyTurnStart(harness.session, false);
        ASSERT_TRUE(harness.session.failure) << "a start from elsewhere never clears a failure";
        harness.engine.applyTurnEnd(harness.session, interrupted);
        EXPECT_EQ(harness.session.failure.has_value(), interrupted);
        EXPECT_EQ(harness.session.flareSuppressed, interrupted);
    }
}

TEST(StatusEngineTurns, BackgroundTaskWakeKeepsFailureArchiveAndRestPhase) {
    EngineHarness harness;
    harness.feed(0, hook("StopFailure", {{"error", "overloaded"}}));
    harness.feed(1, StatusInput::failureAcknowledged());
    harness.feed(2, StatusInput::sessionArchived());
    harness.feed(3, StatusInput::restMoved(SessionRestPhase::dormant));

    harness.feed(4, hook("UserPromptSubmit", {{"prompt", "  <task-notification><task-id>b1</task-id>"}}));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    EXPECT_TRUE(harness.session.failure);
    EXPECT_TRUE(harness.session.archived);
    EXPECT_EQ(harness.session.manualRestPhase, SessionRestPhase::dormant);

    harness.feed(5, hook("UserPromptSubmit", {{"prompt", "carry on"}}));
    EXPECT_FALSE(harness.session.failure);
    EXPECT_FALSE(harness.session.archived);
    EXPECT_FALSE(harness.session.manualRestPhase);
}

TEST(StatusEngineTurns, HumanPromptDropsInferredAsksButKeepsHeldOnes) {
    EngineHarness harness;
    harness.feed(0, StatusInput::promptOpened(prompt("witness:s1", PromptOrigin::witness)));
    harness.feed(1, StatusInput::childTaskAskOpened(prompt("child-task:c1", PromptOrigin::childTask), "c1"));
    harness.feed(2, StatusInput::promptOpened(prompt("notification:s1", PromptOrigin::notification)));

    harness.feed(3, hook("UserPromptSubmit"));
    ASSERT_EQ(harness.session.openPrompts.size(), 1u);
    EXPECT_EQ(harness.session.openPrompts[0].id, "child-task:c1");
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
}

TEST(StatusEngineTurns, DriverTurnStartStampsTheHumanAndSpendsTheArchiveOnlyFromRest) {
    EngineHarness harness;
    harness.feed(0, StatusInput::sessionArchived());
    harness.clock.at(10);
    harness.engine.applyTurnStart(harness.session, true);
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    EXPECT_FALSE(harness.session.archived);
    EXPECT_EQ(harness.session.lastRealInteractionAt, atSecond(10));
    EXPECT_TRUE(harness.session.turnStartedByHuman);

    harness.feed(11, StatusInput::sessionArchived());
    harness.clock.at(12);
    harness.engine.applyTurnStart(harness.session, false);
    EXPECT_TRUE(harness.session.archived) << "a turn that was already working keeps its archive mark";
    EXPECT_FALSE(harness.session.turnStartedByHuman);
    EXPECT_EQ(harness.session.lastRealInteractionAt, atSecond(10));

    harness.engine.applyTurnActivity(harness.session);
    EXPECT_EQ(harness.session.status, AgentActivity::working);
}

} // namespace
} // namespace vidav
