#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vidav {
namespace {

using namespace vidav::testing;

struct PromptCase {
    std::string name;
    std::function<void(SessionSnapshot&)> setUp;
    std::vector<ScriptStep> steps;
    AgentActivity status;
    std::vector<std::string> openIds;
    std::optional<bool> flareSuppressed = {};
};

StatusInput opened(std::string id, PromptOrigin origin = PromptOrigin::socket) {
    return StatusInput::promptOpened(prompt(std::move(id), origin));
}

std::vector<std::string> openIds(const SessionSnapshot& session) {
    std::vector<std::string> ids;
    for (const OpenPrompt& p : session.openPrompts)
        ids.push_back(p.id);
    return ids;
}

ClaudeTranscriptInterrupt interruptFor(std::optional<std::string> promptId, std::optional<double> at) {
    ClaudeTranscriptInterrupt interrupt;
    interrupt.promptId = std::move(promptId);
    if (at)
        interrupt.occurredAt = atSecond(*at);
    return interrupt;
}

TEST(StatusEnginePrompts, ScriptsEndInTheExpectedState) {
    const StatusInput unseenFailure =
        StatusInput::failureDetected({"overloaded", std::nullopt, kScriptStart}, false);
    const std::vector<PromptCase> cases = {
        {.name = "a socket ask drops the witness and notification asks",
         .steps = {{0, opened("witness:s1", PromptOrigin::witness)},
                   {1, opened("notification:s1", PromptOrigin::notification)},
                   {2, opened("conn:7")}},
         .status = AgentActivity::needsInput,
         .openIds = {"conn:7"}},
        {.name = "an inferred ask keeps the others",
         .steps = {{0, opened("conn:7")}, {1, opened("witness:s1", PromptOrigin::witness)}},
         .status = AgentActivity::needsInput,
         .openIds = {"conn:7", "witness:s1"}},
        {.name = "an id already open is not opened twice",
         .steps = {{0, opened("conn:7")}, {1, opened("conn:7")}},
         .status = AgentActivity::needsInput,
         .openIds = {"conn:7"}},
        {.name = "answering the only ask goes back to work",
         .steps = {{0, hook("UserPromptSubmit")},
                   {1, opened("conn:7")},
                   {2, StatusInput::promptResolved("conn:7")}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "answering one of two keeps needs input",
         .steps = {{0, opened("conn:7")}, {1, opened("conn:8")}, {2, StatusInput::promptResolved("conn:7")}},
         .status = AgentActivity::needsInput,
         .openIds = {"conn:8"}},
        {.name = "answering the only ask while a failure is unseen keeps needs input",
         .steps = {{0, unseenFailure}, {1, opened("conn:7")}, {2, StatusInput::promptResolved("conn:7")}},
         .status = AgentActivity::needsInput,
         .openIds = {}},
        {.name = "answering also clears notification asks",
         .steps = {{0, opened("conn:7")},
                   {1, opened("notification:s1", PromptOrigin::notification)},
                   {2, StatusInput::promptResolved("conn:7")}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "resolving a witness ask's id changes nothing",
         .steps = {{0, opened("witness:s1", PromptOrigin::witness)},
                   {1, StatusInput::promptResolved("witness:s1")}},
         .status = AgentActivity::needsInput,
         .openIds = {"witness:s1"}},
        {.name = "a disconnect of the only ask goes back to work",
         .steps = {{0, opened("conn:7")}, {1, StatusInput::promptSocketDisconnected("conn:7")}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "a disconnect of an unknown id changes nothing",
         .steps = {{0, opened("conn:7")}, {1, StatusInput::promptSocketDisconnected("conn:8")}},
         .status = AgentActivity::needsInput,
         .openIds = {"conn:7"}},
        {.name = "a disconnect of an interrupted ask gives a suppressed flare",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {1, opened("conn:7")},
                   {2, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt))},
                   {3, StatusInput::promptSocketDisconnected("conn:7")}},
         .status = AgentActivity::finishedFlare,
         .openIds = {},
         .flareSuppressed = true},
        {.name = "a disconnect of an interrupted ask while a failure is unseen keeps needs input",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {1, opened("conn:7")},
                   {2, unseenFailure},
                   {3, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt))},
                   {4, StatusInput::promptSocketDisconnected("conn:7")}},
         .status = AgentActivity::needsInput,
         .openIds = {},
         .flareSuppressed = false},
        {.name = "a disconnect while the usable witness reads blocked keeps the ask for the witness",
         .setUp =
             [](SessionSnapshot& s) {
                 s.witnessStatus = PaneStatus::blocked;
                 s.witnessSince = kScriptStart;
             },
         .steps = {{0, opened("conn:7")}, {1, StatusInput::promptSocketDisconnected("conn:7")}},
         .status = AgentActivity::needsInput,
         .openIds = {"conn:7"}},
        {.name = "a stand-in blocked reading does not keep the ask",
         .setUp =
             [](SessionSnapshot& s) {
                 s.witnessStatus = PaneStatus::blocked;
                 s.witnessSince = kScriptStart;
                 s.witnessIsStandIn = true;
             },
         .steps = {{0, opened("conn:7")}, {1, StatusInput::promptSocketDisconnected("conn:7")}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "a dismissal while a stall is held rests even with a subagent working",
         .setUp = [](SessionSnapshot& s) { addSubagent(s, "a1", AgentActivity::working); },
         .steps = {{0, hook("UserPromptSubmit")},
                   {1, StatusInput::limitStallDetected(
                           *LimitStall::make("rate_limit", "You've hit your limit", std::nullopt,
                                             kScriptStart, LimitStall::Source::transcript),
                           false)},
                   {2, opened("conn:7")},
                   {3, StatusInput::needsYouDismissed()}},
         .status = AgentActivity::idle,
         .openIds = {}},
        {.name = "a dismissal with a subagent working goes back to work",
         .setUp = [](SessionSnapshot& s) { addSubagent(s, "a1", AgentActivity::needsInput); },
         .steps = {{0, opened("conn:7")}, {1, StatusInput::needsYouDismissed()}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "a dismissal with background work works in the background",
         .setUp =
             [](SessionSnapshot& s) {
                 s.backgroundTasks = {
                     BackgroundTask{"t1", std::nullopt, "build", kScriptStart, false, false, false}};
             },
         .steps = {{0, opened("conn:7")}, {1, StatusInput::needsYouDismissed()}},
         .status = AgentActivity::workingBackground,
         .openIds = {}},
        {.name = "a dismissal of a running session does nothing",
         .steps = {{0, hook("UserPromptSubmit")}, {1, StatusInput::needsYouDismissed()}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "an interrupt of a running turn gives a suppressed flare",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {5, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt))}},
         .status = AgentActivity::finishedFlare,
         .openIds = {},
         .flareSuppressed = true},
        {.name = "an interrupt of another prompt changes nothing",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {5, StatusInput::transcriptTurnInterrupted(interruptFor("p0", 6))}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "an interrupt without ids is matched by time",
         .steps = {{10, hook("UserPromptSubmit")},
                   {15, StatusInput::transcriptTurnInterrupted(interruptFor(std::nullopt, 10))}},
         .status = AgentActivity::finishedFlare,
         .openIds = {},
         .flareSuppressed = true},
        {.name = "an interrupt from before the turn began changes nothing",
         .steps = {{10, hook("UserPromptSubmit")},
                   {15, StatusInput::transcriptTurnInterrupted(interruptFor(std::nullopt, 9))}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "an interrupt after the turn's end is stamped leaves the flare announced",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {5, hook("Stop")},
                   {6, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt))}},
         .status = AgentActivity::finishedFlare,
         .openIds = {},
         .flareSuppressed = false},
        {.name = "an interrupt on a flare the back-stop confirmed suppresses it",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {300, StatusInput::tick("s1")},
                   {301, StatusInput::flareConfirmed()},
                   {302, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt))}},
         .status = AgentActivity::finishedFlare,
         .openIds = {},
         .flareSuppressed = true},
        {.name = "an interrupt while a stall is held marks no ask",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {1, opened("conn:7")},
                   {2, StatusInput::limitStallDetected(*LimitStall::make("rate_limit", "limit", std::nullopt,
                                                                         atSecond(2),
                                                                         LimitStall::Source::transcript),
                                                       false)},
                   {3, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt))},
                   {4, StatusInput::promptSocketDisconnected("conn:7")}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "an interrupt while a server wait is held marks no ask",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {1, opened("conn:7")},
                   {2, StatusInput::serverWaitDetected(*ServerWait::make("server_error", "529", atSecond(2),
                                                                         ServerWait::Source::transcript),
                                                       false)},
                   {3, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt))},
                   {4, StatusInput::promptSocketDisconnected("conn:7")}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "an interrupt of a census-only card changes nothing",
         .setUp =
             [](SessionSnapshot& s) {
                 s.claudeAgentListOnly = true;
                 s.claudeTurnStartedAt = kScriptStart;
             },
         .steps = {{0, StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::working)},
                   {1, StatusInput::transcriptTurnInterrupted(interruptFor(std::nullopt, 1))}},
         .status = AgentActivity::working,
         .openIds = {}},
        {.name = "an interrupt of waiting without asks ends the turn",
         .steps = {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                   {1, unseenFailure},
                   {2, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt))}},
         .status = AgentActivity::needsInput,
         .openIds = {}},
    };

    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        if (c.setUp)
            c.setUp(harness.session);
        runScript(harness, c.steps);
        EXPECT_EQ(harness.session.status, c.status);
        EXPECT_EQ(openIds(harness.session), c.openIds);
        if (c.flareSuppressed) {
            EXPECT_EQ(harness.session.flareSuppressed, *c.flareSuppressed);
        }
    }
}

TEST(StatusEnginePrompts, DisconnectedAskHandedToTheWitnessKeepsItsPlaceKindAndTime) {
    EngineHarness harness;
    harness.session.witnessStatus = PaneStatus::blocked;
    harness.session.witnessSince = atSecond(0);
    harness.feed(1, StatusInput::promptOpened(
                        prompt("conn:1", PromptOrigin::socket, PromptKind::question, atSecond(1))));
    harness.feed(2, StatusInput::promptOpened(prompt("conn:2", PromptOrigin::socket)));
    harness.feed(3, StatusInput::promptSocketDisconnected("conn:1"));
    ASSERT_EQ(harness.session.openPrompts.size(), 2u);
    EXPECT_EQ(harness.session.openPrompts[0],
              prompt("conn:1", PromptOrigin::witness, PromptKind::question, atSecond(1)));

    harness.feed(4, StatusInput::promptOpened(prompt("conn:3", PromptOrigin::socket)));
    EXPECT_EQ(openIds(harness.session), (std::vector<std::string>{"conn:2", "conn:3"}))
        << "a real ask replaces the witness-owned one";
}

TEST(StatusEnginePrompts, OpeningAnAskBringsTheCardBackFromRestAndArchive) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    harness.feed(1, hook("Stop"));
    harness.feed(2, StatusInput::restMoved(SessionRestPhase::pending));
    harness.feed(3, StatusInput::sessionArchived());
    ASSERT_TRUE(harness.session.archived);

    harness.feed(4, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
    EXPECT_FALSE(harness.session.archived);
    EXPECT_FALSE(harness.session.archivedAt);
    EXPECT_FALSE(harness.session.manualRestPhase);
    EXPECT_FALSE(harness.session.flareSuppressed);
    EXPECT_EQ(harness.session.enteredBucketAt, atSecond(4));
}

TEST(StatusEnginePrompts, DismissalRemembersChildWaitsAndAcknowledgesTheFailure) {
    EngineHarness harness;
    harness.feed(0, StatusInput::failureDetected({"overloaded", std::nullopt, kScriptStart}, false));
    harness.feed(1, StatusInput::childTaskAskOpened(prompt("child-task:c1", PromptOrigin::childTask), "c1"));
    harness.feed(2, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
    harness.feed(3, StatusInput::needsYouDismissed());

    EXPECT_EQ(harness.session.status, AgentActivity::idle);
    EXPECT_EQ(harness.session.dismissedChildTaskWaits, std::set<std::string>{"child-task:c1"});
    EXPECT_TRUE(harness.session.failureAcknowledged);
    EXPECT_TRUE(harness.session.needsYouDismissLatch);
    EXPECT_TRUE(harness.session.witnessBlockedHysteresis);
}

TEST(StatusEnginePrompts, InterruptWhileWaitingMarksTheOpenAsksAndASuppressedFlareIsLeftAlone) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit", {{"prompt_id", "p1"}}));
    harness.feed(1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
    harness.feed(2, StatusInput::promptOpened(prompt("conn:2", PromptOrigin::socket)));
    harness.feed(3, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt)));
    EXPECT_EQ(harness.session.pendingInterruptAskIds, (std::set<std::string>{"conn:1", "conn:2"}));
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);

    // The answered ask does not count as going away unanswered.
    harness.feed(4, StatusInput::promptResolved("conn:1"));
    harness.feed(5, StatusInput::promptSocketDisconnected("conn:2"));
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
    EXPECT_TRUE(harness.session.flareSuppressed);
    EXPECT_TRUE(harness.session.interrupted);

    const SessionSnapshot before = harness.session;
    harness.feed(6, StatusInput::transcriptTurnInterrupted(interruptFor("p1", std::nullopt)));
    EXPECT_EQ(harness.session, before);
}

} // namespace
} // namespace vidav
