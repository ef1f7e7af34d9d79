#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vidav {
namespace {

using namespace vidav::testing;

struct BackstopCase {
    std::string name;
    std::string source = "claude";
    std::string sessionId = "s1";
    std::function<void(SessionSnapshot&)> setUp;
    double quietSeconds;
    bool sniffs;
};

TEST(StatusEngineBackstop, SniffsAStalledRunningSessionOnlyWhenDue) {
    const auto toolPending = [](SessionSnapshot& s) { s.currentTool = "Bash"; };
    const std::vector<BackstopCase> cases = {
        {.name = "bare, 299 s", .quietSeconds = 299, .sniffs = false},
        {.name = "bare, 300 s", .quietSeconds = 300, .sniffs = true},
        {.name = "tool pending, 179 s", .setUp = toolPending, .quietSeconds = 179, .sniffs = false},
        {.name = "tool pending, 180 s", .setUp = toolPending, .quietSeconds = 180, .sniffs = true},
        {.name = "remote card",
         .setUp = [](SessionSnapshot& s) { s.remoteHostId = "devbox"; },
         .quietSeconds = 3000,
         .sniffs = false},
        {.name = "blank remote host id is local",
         .setUp = [](SessionSnapshot& s) { s.remoteHostId = "  "; },
         .quietSeconds = 300,
         .sniffs = true},
        {.name = "desktop chat", .source = "claudechat", .quietSeconds = 3000, .sniffs = false},
        {.name = "cloud task", .sessionId = "virare:cse_0123", .quietSeconds = 3000, .sniffs = false},
        {.name = "subagent still running",
         .setUp =
             [](SessionSnapshot& s) {
                 addSubagent(s, "a1", AgentActivity::working);
                 // Heard from lately, so it is not reaped as silent.
                 s.subagents.at("a1").lastEventAt = atSecond(2900);
             },
         .quietSeconds = 3000,
         .sniffs = false},
        {.name = "real background work",
         .setUp =
             [](SessionSnapshot& s) {
                 s.backgroundTasks = {
                     BackgroundTask{"t1", std::nullopt, "server", kScriptStart, false, false, false}};
             },
         .quietSeconds = 3000,
         .sniffs = false},
        {.name = "a resting witness pane for 10 s",
         .setUp =
             [](SessionSnapshot& s) {
                 s.witnessStatus = PaneStatus::idle;
                 s.witnessSince = kScriptStart;
             },
         .quietSeconds = 10,
         .sniffs = true},
        {.name = "a usable working witness holds the back-stop off",
         .setUp =
             [](SessionSnapshot& s) {
                 s.witnessStatus = PaneStatus::working;
                 s.witnessSince = kScriptStart;
             },
         .quietSeconds = 3000,
         .sniffs = false},
        {.name = "a fresh unknown reading is trusted and holds the back-stop off",
         .setUp =
             [](SessionSnapshot& s) {
                 s.witnessStatus = PaneStatus::unknown;
                 s.witnessSince = atSecond(271);
             },
         .quietSeconds = 300,
         .sniffs = false},
        {.name = "an unknown reading 30 s old is no longer trusted",
         .setUp =
             [](SessionSnapshot& s) {
                 s.witnessStatus = PaneStatus::unknown;
                 s.witnessSince = atSecond(270);
             },
         .quietSeconds = 300,
         .sniffs = true},
        {.name = "a stand-in working reading does not hold the back-stop off",
         .setUp =
             [](SessionSnapshot& s) {
                 s.witnessStatus = PaneStatus::working;
                 s.witnessSince = kScriptStart;
                 s.witnessIsStandIn = true;
             },
         .quietSeconds = 300,
         .sniffs = true},
        {.name = "a reading that is no pane status is not trusted",
         .setUp =
             [](SessionSnapshot& s) {
                 s.witnessStatus = WitnessSample::paneStatusFromRaw("Working");
                 s.witnessSince = kScriptStart;
             },
         .quietSeconds = 300,
         .sniffs = true},
    };

    for (const BackstopCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness(c.source);
        harness.feed(0, hook("UserPromptSubmit"));
        harness.session.lastActivity = atSecond(0);
        if (c.setUp)
            c.setUp(harness.session);

        const auto effects = harness.feed(c.quietSeconds, StatusInput::tick(c.sessionId));
        if (c.sniffs) {
            EXPECT_EQ(effects, std::vector{SideEffect::sniffTranscriptTail(c.sessionId)});
            EXPECT_EQ(harness.session.sideState, StatusSideState::sniffPending);
        } else {
            EXPECT_TRUE(effects.empty());
            EXPECT_EQ(harness.session.sideState, StatusSideState::none);
        }
        EXPECT_EQ(harness.session.status, AgentActivity::working) << "a sniff decides nothing by itself";
    }
}

TEST(StatusEngineBackstop, SniffsOnceWhilePendingAndTheAnswerDecides) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    EXPECT_EQ(harness.feed(300, StatusInput::tick("s1")).size(), 1u);
    EXPECT_TRUE(harness.feed(303, StatusInput::tick("s1")).empty());
    EXPECT_TRUE(harness.feed(900, StatusInput::tick("s1")).empty());

    harness.feed(901, StatusInput::flareConfirmed());
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
    EXPECT_FALSE(harness.session.flareSuppressed);
    EXPECT_EQ(harness.session.sideState, StatusSideState::none);

    // No second confirmation without a new sniff.
    harness.feed(902, StatusInput::flareConsumed());
    harness.feed(903, StatusInput::flareConfirmed());
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
}

TEST(StatusEngineBackstop, SniffAnswersAfterAResetAreIgnored) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    ASSERT_EQ(harness.feed(300, StatusInput::tick("s1")).size(), 1u);
    harness.feed(301, hook("PreToolUse"));
    EXPECT_EQ(harness.session.sideState, StatusSideState::none);

    const SessionSnapshot before = harness.session;
    harness.feed(302, StatusInput::failureDetected({"api error", std::nullopt, atSecond(299)}, true));
    harness.feed(
        302, StatusInput::limitStallDetected(*LimitStall::make("rate_limit", "limit", std::nullopt,
                                                               atSecond(299), LimitStall::Source::transcript),
                                             true));
    harness.feed(
        302, StatusInput::serverWaitDetected(*ServerWait::make("server_error", std::nullopt, atSecond(299),
                                                               ServerWait::Source::transcript),
                                             true));
    harness.feed(302, StatusInput::flareConfirmed());
    EXPECT_EQ(harness.session, before);

    // The same answer without the sniff mark is news from elsewhere and counts.
    harness.feed(303, StatusInput::failureDetected({"api error", std::nullopt, atSecond(303)}, false));
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
}

TEST(StatusEngineBackstop, SniffAnswersWhilePendingAreApplied) {
    const ServerWait wait =
        *ServerWait::make("server_error", "Overloaded", atSecond(299), ServerWait::Source::transcript);
    struct Answer {
        std::string name;
        StatusInput input;
        AgentActivity status;
    };
    const std::vector<Answer> answers = {
        {"a failure", StatusInput::failureDetected({"api error", std::nullopt, atSecond(299)}, true),
         AgentActivity::needsInput},
        {"a stall",
         StatusInput::limitStallDetected(*LimitStall::make("rate_limit", "limit", std::nullopt, atSecond(299),
                                                           LimitStall::Source::transcript),
                                         true),
         AgentActivity::idle},
        {"a server wait", StatusInput::serverWaitDetected(wait, true), AgentActivity::idle},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        ASSERT_EQ(harness.feed(300, StatusInput::tick("s1")).size(), 1u);
        harness.feed(301, answer.input);
        EXPECT_EQ(harness.session.status, answer.status);
        EXPECT_EQ(harness.session.sideState, StatusSideState::none);
    }
}

TEST(StatusEngineBackstop, ConfirmedFlareOfAnInterruptedTurnIsSuppressed) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    harness.session.turnEndStamped = true;
    harness.session.interrupted = true;
    ASSERT_EQ(harness.feed(300, StatusInput::tick("s1")).size(), 1u);
    harness.feed(301, StatusInput::flareConfirmed());
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
    EXPECT_TRUE(harness.session.flareSuppressed);
}

TEST(StatusEngineBackstop, WitnessOnlyBlipRestsWithoutASniff) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    harness.session.witnessOnlyRunning = true;
    harness.session.witnessStatus = PaneStatus::idle;
    harness.session.witnessSince = atSecond(4);
    EXPECT_TRUE(harness.feed(14, StatusInput::tick("s1")).empty());
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
    EXPECT_FALSE(harness.session.flareSuppressed);
}

TEST(StatusEngineBackstop, TickLeavesCensusOnlyCardsAlone) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    harness.feed(1, hook("Stop"));
    harness.session.claudeAgentListOnly = true;
    const SessionSnapshot before = harness.session;
    EXPECT_TRUE(harness.feed(5000, StatusInput::tick("s1")).empty());
    EXPECT_EQ(harness.session, before);
}

TEST(StatusEngineBackstop, ThresholdsComeFromTheEnginesConstants) {
    StatusConstants quick;
    quick.backstopBare = std::chrono::seconds{20};
    quick.flareTTL = std::chrono::seconds{30};
    EngineHarness harness("claude", quick);
    harness.feed(0, hook("UserPromptSubmit"));
    EXPECT_TRUE(harness.feed(19, StatusInput::tick("s1")).empty());
    EXPECT_EQ(harness.feed(20, StatusInput::tick("s1")).size(), 1u);
    harness.feed(21, StatusInput::flareConfirmed());
    harness.feed(50, StatusInput::tick("s1"));
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
    harness.feed(51, StatusInput::tick("s1"));
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
}

} // namespace
} // namespace vidav
