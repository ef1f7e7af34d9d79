#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vidav {
namespace {

using namespace vidav::testing;

StatusInput pane(PaneStatus status, bool isStandIn = false) {
    return StatusInput::witnessSample(WitnessSample{status, isStandIn});
}

TEST(StatusEngineWitness, StandInsGiveWayToReadingsTheEngineStillTrusts) {
    struct Case {
        std::string name;
        WitnessSample stored;
        double storedAt;
        WitnessSample sample;
        double sampleAt;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"over a real working reading", {PaneStatus::working, false}, 0, {PaneStatus::idle, true}, 1, false},
        {"over a real unknown 29 s old",
         {PaneStatus::unknown, false},
         0,
         {PaneStatus::idle, true},
         29,
         false},
        {"over a real unknown 31 s old", {PaneStatus::unknown, false}, 0, {PaneStatus::idle, true}, 31, true},
        {"over an equal stand-in", {PaneStatus::idle, true}, 0, {PaneStatus::idle, true}, 5, false},
        {"over another stand-in", {PaneStatus::idle, true}, 0, {PaneStatus::working, true}, 5, true},
        {"a real reading over a stand-in",
         {PaneStatus::working, true},
         0,
         {PaneStatus::blocked, false},
         5,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(c.storedAt, StatusInput::witnessSample(c.stored));
        harness.feed(c.sampleAt, StatusInput::witnessSample(c.sample));
        const WitnessSample expected = c.accepted ? c.sample : c.stored;
        EXPECT_EQ(harness.session.witnessStatus, expected.status);
        EXPECT_EQ(harness.session.witnessIsStandIn, expected.isStandIn);
        EXPECT_EQ(harness.session.witnessSince, atSecond(c.accepted ? c.sampleAt : c.storedAt));
    }
}

TEST(StatusEngineWitness, AnUnchangedReadingKeepsWhenItBegan) {
    EngineHarness harness;
    runScript(
        harness,
        {{0, hook("UserPromptSubmit")}, {1, pane(PaneStatus::working)}, {6, pane(PaneStatus::working)}});
    EXPECT_EQ(harness.session.witnessSince, atSecond(1));
    harness.feed(7, pane(PaneStatus::blocked));
    EXPECT_EQ(harness.session.witnessSince, atSecond(7));
}

TEST(StatusEngineWitness, ABlockedPanePinsItsAskAfterTheDebounce) {
    struct Case {
        std::string name;
        std::function<void(EngineHarness&)> setUp;
        double tickAt;
        bool pins;
    };
    const std::vector<Case> cases = {
        {"before the debounce", {}, 11.9, false},
        {"at the debounce", {}, 12, true},
        {"while a socket ask is open",
         [](EngineHarness& h) {
             h.feed(5, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
         },
         20, false},
        {"after the user answered an ask",
         [](EngineHarness& h) {
             h.feed(5, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
             h.feed(6, StatusInput::promptResolved("conn:1"));
         },
         20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        harness.feed(10, pane(PaneStatus::blocked));
        if (c.setUp)
            c.setUp(harness);
        harness.feed(c.tickAt, StatusInput::tick("s1"));
        const bool pinned = std::ranges::any_of(harness.session.openPrompts, [](const OpenPrompt& p) {
            return p.id == "witness:s1" && p.origin == PromptOrigin::witness &&
                   p.kind == PromptKind::permission;
        });
        EXPECT_EQ(pinned, c.pins);
        if (c.pins) {
            EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
            harness.feed(c.tickAt + 1, StatusInput::tick("s1"));
            EXPECT_EQ(harness.session.openPrompts.size(), 1u) << "a second tick pins nothing more";
        }
    }
}

TEST(StatusEngineWitness, ARealRestingOrWorkingReadingReleasesTheInferredAsks) {
    EngineHarness harness;
    runScript(harness, {{0, hook("UserPromptSubmit")},
                        {1, StatusInput::promptOpened(prompt("witness:s1", PromptOrigin::witness))},
                        {2, hook("Notification", {{"notification_type", "permission_prompt"}})}});
    ASSERT_EQ(harness.session.openPrompts.size(), 2u);
    harness.feed(3, pane(PaneStatus::idle));
    EXPECT_TRUE(harness.session.openPrompts.empty());
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    EXPECT_TRUE(harness.session.witnessOnlyRunning);

    // A hook-held ask stays, and so does the needs-input status.
    EngineHarness held;
    runScript(held, {{0, hook("UserPromptSubmit")},
                     {1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket))},
                     {2, StatusInput::promptOpened(prompt("witness:s1", PromptOrigin::witness))},
                     {3, pane(PaneStatus::done)}});
    ASSERT_EQ(held.session.openPrompts.size(), 1u);
    EXPECT_EQ(held.session.openPrompts.front().id, "conn:1");
    EXPECT_EQ(held.session.status, AgentActivity::needsInput);

    // A stand-in idle reading releases nothing.
    EngineHarness standIn;
    runScript(standIn, {{1, StatusInput::promptOpened(prompt("witness:s1", PromptOrigin::witness))},
                        {3, pane(PaneStatus::idle, true)}});
    EXPECT_EQ(standIn.session.openPrompts.size(), 1u);
}

TEST(StatusEngineWitness, AReleasedAskTheUserInterruptedEndsTheTurnInterrupted) {
    EngineHarness harness;
    runScript(harness, {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})},
                        {1, StatusInput::promptOpened(prompt("witness:s1", PromptOrigin::witness))}});
    ClaudeTranscriptInterrupt interrupt;
    interrupt.promptId = "p1";
    harness.feed(2, StatusInput::transcriptTurnInterrupted(interrupt));
    harness.feed(3, pane(PaneStatus::idle));
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
    EXPECT_TRUE(harness.session.interrupted);
    EXPECT_TRUE(harness.session.flareSuppressed);
}

TEST(StatusEngineWitness, WorkingReadingsPromoteOutsideThePostStopWindowAndDeepRest) {
    struct Case {
        std::string name;
        bool backgroundWork;
        double sampleAt; // the turn ends at 100
        AgentActivity status;
    };
    const std::vector<Case> cases = {
        {"background work, 4 s after the stop", true, 104, AgentActivity::workingBackground},
        {"background work, 6 s after the stop", true, 106, AgentActivity::working},
        {"idle, 4 s after the stop", false, 104, AgentActivity::finishedFlare},
        {"idle an hour less a second", false, 3699, AgentActivity::working},
        {"idle an hour", false, 3700, AgentActivity::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        if (c.backgroundWork)
            harness.feed(1, StatusInput::hook(
                                hookEvent("PostToolUse", {{"tool_name", "Bash"},
                                                          {"tool_use_id", "t1"},
                                                          {"tool_response", {{"backgroundTaskId", "b1"}}}})));
        harness.feed(100, hook("Stop"));
        if (!c.backgroundWork && c.sampleAt > 110)
            harness.feed(100, StatusInput::flareConsumed());
        harness.feed(c.sampleAt, pane(PaneStatus::working));
        EXPECT_EQ(harness.session.status, c.status);
        EXPECT_EQ(harness.session.witnessOnlyRunning,
                  c.status == AgentActivity::working && !c.backgroundWork);
    }
}

TEST(StatusEngineWitness, TheTickPromotesAPaneWorkingTenSecondsWithoutTheDeepRestGate) {
    EngineHarness harness;
    runScript(harness, {{0, hook("UserPromptSubmit")}, {1, hook("Stop")}, {2, StatusInput::flareConsumed()}});
    harness.feed(7200, pane(PaneStatus::working));
    EXPECT_EQ(harness.session.status, AgentActivity::idle) << "the deep-rest gate holds the sample back";
    harness.feed(7209, StatusInput::tick("s1"));
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
    harness.feed(7210, StatusInput::tick("s1"));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    EXPECT_TRUE(harness.session.witnessOnlyRunning);

    // A stand-in working reading never promotes.
    EngineHarness standIn;
    runScript(standIn, {{0, pane(PaneStatus::working, true)}, {60, StatusInput::tick("s1")}});
    EXPECT_EQ(standIn.session.status, AgentActivity::idle);
}

TEST(StatusEngineWitness, AToolStartRestartsThePanesRestRun) {
    const auto run = [](bool toolStarts) {
        EngineHarness harness;
        runScript(harness, {{0, hook("UserPromptSubmit")}, {1, pane(PaneStatus::idle)}});
        if (toolStarts)
            harness.feed(100, hook("PreToolUse", {{"tool_name", "Bash"}}));
        return harness.feed(105, StatusInput::tick("s1"));
    };
    EXPECT_EQ(run(false), std::vector{SideEffect::sniffTranscriptTail("s1")});
    EXPECT_TRUE(run(true).empty()) << "the pane has rested 5 s since the tool started";

    // A stand-in rest is forgotten outright once the agent shows activity.
    EngineHarness standIn;
    runScript(standIn, {{0, hook("UserPromptSubmit")},
                        {1, hook("Notification", {{"notification_type", "idle_prompt"}})},
                        {2, hook("PreToolUse")}});
    EXPECT_FALSE(standIn.session.witnessStatus.has_value());
    EXPECT_FALSE(standIn.session.witnessSince.has_value());
}

} // namespace
} // namespace vidav
