#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vidav {
namespace {

using namespace vidav::testing;

struct StopFailureCase {
    std::string name;
    JSONValue payload;
    std::function<void(SessionSnapshot&)> setUp;
    AgentActivity status;
    std::optional<FailureInfo> failure;
    std::optional<std::string> stallSentence = {};
    std::optional<std::string> waitSentence = {};
};

BackgroundTask backgroundTask(bool isMonitor) {
    return BackgroundTask{"t1", std::nullopt, "server", kScriptStart, false, false, isMonitor};
}

TEST(StatusEngineFailures, StopFailurePayloadsBecomeAStallAWaitOrAFailure) {
    const TimePoint at = atSecond(10);
    const std::vector<StopFailureCase> cases = {
        {.name = "a rate limit with its sentence stalls and rests",
         .payload = {{"error", "rate_limit"},
                     {"last_assistant_message", "  You've hit your limit · resets 3pm\n"}},
         .status = AgentActivity::idle,
         .failure = std::nullopt,
         .stallSentence = "You've hit your limit · resets 3pm"},
        {.name = "a rate limit while a failure is unseen stalls but keeps asking",
         .payload = {{"error", "rate_limit"}, {"last_assistant_message", "limit reached"}},
         .setUp =
             [](SessionSnapshot& s) {
                 s.failure = FailureInfo{"earlier", std::nullopt, kScriptStart};
             },
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"earlier", std::nullopt, kScriptStart},
         .stallSentence = "limit reached"},
        {.name = "a server error while a failure is unseen keeps the wait but keeps asking",
         .payload = {{"error", "server_error"}, {"last_assistant_message", "API Error: 529"}},
         .setUp =
             [](SessionSnapshot& s) {
                 s.failure = FailureInfo{"earlier", std::nullopt, kScriptStart};
             },
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"earlier", std::nullopt, kScriptStart},
         .waitSentence = "API Error: 529"},
        {.name = "a rate limit without a sentence is an ordinary failure",
         .payload = {{"error", "rate_limit"}},
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"rate limit", std::nullopt, at}},
        {.name = "a server error without a message is a failure",
         .payload = {{"error", "server_error"}},
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"server error", std::nullopt, at}},
        {.name = "a server error with a message rests when nothing else runs",
         .payload = {{"error", "SERVER_Error"}, {"last_assistant_message", "API Error: 529"}},
         .status = AgentActivity::idle,
         .failure = std::nullopt,
         .waitSentence = "API Error: 529"},
        {.name = "a server error with real background work works in the background",
         .payload = {{"error", "server_error"}, {"last_assistant_message", "API Error: 529"}},
         .setUp = [](SessionSnapshot& s) { s.backgroundTasks = {backgroundTask(false)}; },
         .status = AgentActivity::workingBackground,
         .failure = std::nullopt,
         .waitSentence = "API Error: 529"},
        {.name = "a server error with only a monitor rests",
         .payload = {{"error", "server_error"}, {"last_assistant_message", "API Error: 529"}},
         .setUp = [](SessionSnapshot& s) { s.backgroundTasks = {backgroundTask(true)}; },
         .status = AgentActivity::idle,
         .failure = std::nullopt,
         .waitSentence = "API Error: 529"},
        {.name = "a server error with a subagent working keeps working",
         .payload = {{"error", "server_error"}, {"last_assistant_message", "API Error: 529"}},
         .setUp = [](SessionSnapshot& s) { addSubagent(s, "a1", AgentActivity::working); },
         .status = AgentActivity::working,
         .failure = std::nullopt,
         .waitSentence = "API Error: 529"},
        {.name = "another error kind keeps its case and takes the message as its hint",
         .payload = {{"error", " Invalid_Request "}, {"last_assistant_message", " check the model name "}},
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"Invalid Request", "check the model name", at}},
        {.name = "no error takes the last message as the reason",
         .payload = {{"last_assistant_message", "it broke"}},
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"it broke", std::nullopt, at}},
        {.name = "no keys at all is an abnormal end",
         .payload = JSONValue::object(),
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"the turn ended abnormally", std::nullopt, at}},
        {.name = "keys of another type count as absent",
         .payload = {{"error", 429}, {"last_assistant_message", {{"text", "x"}}}},
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"the turn ended abnormally", std::nullopt, at}},
        {.name = "a blank agent id is the session's own stop",
         .payload = {{"agent_id", "   "}},
         .status = AgentActivity::needsInput,
         .failure = FailureInfo{"the turn ended abnormally", std::nullopt, at}},
        {.name = "a subagent's stop leaves the session alone",
         .payload = {{"agent_id", "a7"}, {"error", "rate_limit"}, {"last_assistant_message", "limit"}},
         .status = AgentActivity::working,
         .failure = std::nullopt},
    };

    for (const StopFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        if (c.setUp)
            c.setUp(harness.session);
        harness.feed(10, hook("StopFailure", c.payload));

        EXPECT_EQ(harness.session.status, c.status);
        EXPECT_EQ(harness.session.failure, c.failure);
        EXPECT_EQ(harness.session.limitStall ? std::optional(harness.session.limitStall->sentence)
                                             : std::nullopt,
                  c.stallSentence);
        EXPECT_EQ(harness.session.serverWait ? harness.session.serverWait->sentence : std::nullopt,
                  c.waitSentence);
        if (harness.session.limitStall) {
            EXPECT_EQ(harness.session.limitStall->source, LimitStall::Source::stopFailure);
            EXPECT_FALSE(harness.session.limitStall->window);
            EXPECT_EQ(harness.session.limitStall->occurredAt, at);
        }
        if (harness.session.serverWait) {
            EXPECT_EQ(harness.session.serverWait->source, ServerWait::Source::stopFailure);
        }
        EXPECT_EQ(harness.session.turnEndSeen,
                  !c.payload.contains("agent_id") || c.payload["agent_id"] == "   ");
        EXPECT_FALSE(harness.session.flareSuppressed);
    }
}

TEST(StatusEngineFailures, OnlyTheExactRateLimitTokenStalls) {
    const std::vector<std::pair<std::string, bool>> tokens = {
        {"rate_limit", true},    {" RATE_LIMIT ", true},         {"Rate_Limit\n", true},
        {"rate limit", true},    {"ratelimit", false},           {"_rate_limit", false},
        {"rate_limit_", false},  {"rate_limit_exceeded", false}, {"rate-limit", false},
        {"server_error", false},
    };
    for (const auto& [token, stalls] : tokens) {
        SCOPED_TRACE("token \"" + token + "\"");
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        harness.feed(1, hook("StopFailure", {{"error", token}, {"last_assistant_message", "limit"}}));
        EXPECT_EQ(harness.session.limitStall.has_value(), stalls);
        EXPECT_EQ(harness.session.failure.has_value() || harness.session.serverWait.has_value(), !stalls);
    }
}

TEST(StatusEngineFailures, TheFirstUnseenFailureWinsButEveryFailureUnarchives) {
    EngineHarness harness;
    harness.feed(0, hook("StopFailure", {{"error", "first"}}));
    harness.feed(1, StatusInput::failureAcknowledged());
    harness.feed(2, StatusInput::sessionArchived());
    harness.feed(3, hook("StopFailure", {{"error", "second"}}));
    EXPECT_EQ(harness.session.failure->reason, "second") << "a seen failure gives way";
    EXPECT_FALSE(harness.session.archived);

    EXPECT_FALSE(harness.session.failureAcknowledged);

    harness.session.archived = true; // archived by hand while the failure is still unseen
    harness.feed(6, hook("StopFailure", {{"error", "third"}}));
    EXPECT_EQ(harness.session.failure->reason, "second");
    EXPECT_FALSE(harness.session.archived);
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
}

TEST(StatusEngineFailures, NewerStopsReplaceOlderOnesButOlderOnesStillStopWork) {
    const auto stallAt = [](double seconds, std::string sentence) {
        return *LimitStall::make("rate_limit", std::move(sentence), std::nullopt, atSecond(seconds),
                                 LimitStall::Source::transcript);
    };
    EngineHarness harness;
    harness.feed(0, StatusInput::limitStallDetected(stallAt(50, "newer"), false));
    harness.feed(60, hook("UserPromptSubmit"));
    ASSERT_FALSE(harness.session.limitStall) << "a turn start lifts the stall";
    harness.session.limitStall = stallAt(50, "newer");

    harness.feed(61, StatusInput::limitStallDetected(stallAt(40, "older"), false));
    EXPECT_EQ(harness.session.limitStall->sentence, "newer");
    EXPECT_EQ(harness.session.status, AgentActivity::idle);

    harness.feed(62, StatusInput::limitStallDetected(stallAt(50, "same time"), false));
    EXPECT_EQ(harness.session.limitStall->sentence, "same time");
}

TEST(StatusEngineFailures, InputsAboutFailuresAndStops) {
    const LimitStall stall =
        *LimitStall::make("rate_limit", "limit", std::nullopt, kScriptStart, LimitStall::Source::transcript);
    const ServerWait wait =
        *ServerWait::make("server_error", std::nullopt, kScriptStart, ServerWait::Source::transcript);

    {
        SCOPED_TRACE("clearing a stall ignores where it came from");
        EngineHarness harness;
        harness.session.limitStall = stall;
        harness.session.serverWait = wait;
        harness.feed(1, StatusInput::limitStallCleared(LimitStall::Source::stopFailure));
        EXPECT_FALSE(harness.session.limitStall);
        EXPECT_TRUE(harness.session.serverWait);
        harness.feed(2, StatusInput::serverWaitCleared(ServerWait::Source::stopFailure));
        EXPECT_FALSE(harness.session.serverWait);
    }
    {
        SCOPED_TRACE("continuation without a failure leaves a stall");
        EngineHarness harness;
        harness.session.limitStall = stall;
        harness.feed(1, StatusInput::failureWithdrawnByContinuation());
        EXPECT_TRUE(harness.session.limitStall);
    }
    {
        SCOPED_TRACE("continuation withdraws a failure and resumes");
        EngineHarness harness;
        addSubagent(harness.session, "a1", AgentActivity::working);
        harness.feed(1, hook("StopFailure", {{"error", "overloaded"}}));
        harness.session.serverWait = wait;
        harness.feed(2, StatusInput::failureWithdrawnByContinuation());
        EXPECT_FALSE(harness.session.failure);
        EXPECT_FALSE(harness.session.serverWait);
        EXPECT_EQ(harness.session.status, AgentActivity::working);
    }
    {
        SCOPED_TRACE("acknowledging with a permission open keeps waiting");
        EngineHarness harness;
        harness.feed(1, hook("StopFailure", {{"error", "overloaded"}}));
        harness.feed(2, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
        harness.feed(3, StatusInput::failureAcknowledged());
        EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
        EXPECT_TRUE(harness.session.failureAcknowledged);
        harness.feed(4, StatusInput::promptResolved("conn:1"));
        EXPECT_EQ(harness.session.status, AgentActivity::working)
            << "the seen failure no longer holds the card";
    }
    {
        SCOPED_TRACE("a human answer clears everything but the status");
        EngineHarness harness;
        harness.feed(1, hook("StopFailure", {{"error", "overloaded"}}));
        harness.session.limitStall = stall;
        harness.session.serverWait = wait;
        harness.feed(2, StatusInput::humanAnswered());
        EXPECT_FALSE(harness.session.failure);
        EXPECT_FALSE(harness.session.failureAcknowledged);
        EXPECT_FALSE(harness.session.limitStall);
        EXPECT_FALSE(harness.session.serverWait);
        EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
    }
    {
        SCOPED_TRACE("a tool start lifts the stops but not the failure");
        EngineHarness harness;
        harness.feed(1, hook("StopFailure", {{"error", "overloaded"}}));
        harness.session.limitStall = stall;
        harness.session.serverWait = wait;
        harness.feed(2, hook("PreToolUse"));
        EXPECT_FALSE(harness.session.limitStall);
        EXPECT_FALSE(harness.session.serverWait);
        EXPECT_TRUE(harness.session.failure);
        EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
    }
}

} // namespace
} // namespace vidav
