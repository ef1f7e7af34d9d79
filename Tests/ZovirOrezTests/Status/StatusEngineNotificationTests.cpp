#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vidav {
namespace {

using namespace vidav::testing;

StatusInput notification(JSONValue type, JSONValue extra = JSONValue::object()) {
    extra["notification_type"] = std::move(type);
    return hook("Notification", std::move(extra));
}

TEST(StatusEngineNotifications, NeedsInputNotificationsOpenTheirAsk) {
    struct Case {
        std::string name;
        std::function<void(EngineHarness&)> setUp;
        StatusInput input;
        std::vector<std::string> open;
    };
    const std::vector<Case> cases = {
        {"a padded permission prompt", {}, notification(" permission_prompt \n"), {"notification:s1"}},
        {"agent needs input", {}, notification("agent_needs_input"), {"notification:s1"}},
        {"no session id",
         {},
         notification("permission_prompt", {{"session_id", nullptr}}),
         {"notification:default"}},
        {"another type", {}, notification("auth_success"), {}},
        {"not a string", {}, notification(3), {}},
        {"after the user dismissed the wait",
         [](EngineHarness& h) {
             h.feed(1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
             h.feed(2, StatusInput::needsYouDismissed());
         },
         notification("permission_prompt"),
         {}},
        {"over a held hook ask",
         [](EngineHarness& h) {
             h.feed(1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket)));
         },
         notification("permission_prompt"),
         {"conn:1"}},
        {"twice",
         [](EngineHarness& h) { h.feed(1, notification("permission_prompt")); },
         notification("agent_needs_input"),
         {"notification:s1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        if (c.setUp)
            c.setUp(harness);
        harness.feed(5, c.input);
        EXPECT_EQ(promptIds(harness.session), c.open);
        EXPECT_EQ(harness.session.status,
                  c.open.empty() ? harness.session.status : AgentActivity::needsInput);
        if (!c.open.empty() && c.open.front().starts_with("notification:")) {
            EXPECT_EQ(harness.session.openPrompts.front().kind, PromptKind::permission);
            EXPECT_EQ(harness.session.openPrompts.front().origin, PromptOrigin::notification);
        }
    }

    // A held hook ask that comes later replaces the notification's.
    EngineHarness harness;
    runScript(harness, {{0, notification("permission_prompt")},
                        {1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket))}});
    EXPECT_EQ(promptIds(harness.session), std::vector<std::string>{"conn:1"});
}

TEST(StatusEngineNotifications, IdlePromptIsARestObservationOnlyWhenExact) {
    EngineHarness exact;
    exact.feed(3, notification("idle_prompt"));
    EXPECT_EQ(exact.session.witnessStatus, PaneStatus::idle);
    EXPECT_TRUE(exact.session.witnessIsStandIn);
    EXPECT_EQ(exact.session.witnessSince, atSecond(3));

    for (const char* padded : {"idle_prompt ", " idle_prompt", "IDLE_PROMPT"}) {
        EngineHarness harness;
        harness.feed(3, notification(padded));
        EXPECT_FALSE(harness.session.witnessStatus.has_value()) << padded;
    }

    // A real reading outranks the observation.
    EngineHarness real;
    runScript(real, {{0, StatusInput::witnessSample({PaneStatus::working, false})},
                     {1, notification("idle_prompt")}});
    EXPECT_EQ(real.session.witnessStatus, PaneStatus::working);
    EXPECT_FALSE(real.session.witnessIsStandIn);
}

TEST(StatusEngineNotifications, ElicitationNotificationsCountOpensAndResponses) {
    EngineHarness harness;
    runScript(harness, {{0, hook("UserPromptSubmit")},
                        {1, notification("elicitation_dialog")},
                        {2, notification(" elicitation_url_dialog ")}});
    EXPECT_EQ(promptIds(harness.session), std::vector<std::string>{"elicitation:s1"});
    EXPECT_EQ(harness.session.openPrompts.front().kind, PromptKind::question);
    EXPECT_EQ(harness.session.openPrompts.front().origin, PromptOrigin::elicitation);
    EXPECT_EQ(harness.session.elicitationsOutstanding, 2);

    harness.feed(3, notification("elicitation_response"));
    EXPECT_EQ(harness.session.elicitationsOutstanding, 1);
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
    harness.feed(4, notification("elicitation_response"));
    EXPECT_EQ(harness.session.elicitationsOutstanding, 0);
    EXPECT_TRUE(harness.session.openPrompts.empty());
    EXPECT_EQ(harness.session.status, AgentActivity::working);

    // A response with nothing open only settles the count.
    harness.session.elicitationsOutstanding = 3;
    harness.feed(5, notification("elicitation_response"));
    EXPECT_EQ(harness.session.elicitationsOutstanding, 0);
    EXPECT_EQ(harness.session.status, AgentActivity::working);

    // The dismiss latch holds notification elicitations back.
    EngineHarness latched;
    runScript(latched, {{1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket))},
                        {2, StatusInput::needsYouDismissed()},
                        {3, notification("elicitation_dialog")}});
    EXPECT_TRUE(latched.session.openPrompts.empty());
}

TEST(StatusEngineNotifications, ElicitationHooksOutrankNotifications) {
    EngineHarness harness;
    runScript(
        harness,
        {{0, hook("UserPromptSubmit")}, {1, hook("Elicitation")}, {2, notification("elicitation_dialog")}});
    EXPECT_EQ(promptIds(harness.session), std::vector<std::string>{"elicitation:s1"});
    EXPECT_EQ(harness.session.elicitationsOutstanding, 1) << "the notification is ignored";
    harness.feed(3, notification("elicitation_response"));
    EXPECT_EQ(harness.session.elicitationsOutstanding, 1);
    harness.feed(4, hook("ElicitationResult"));
    EXPECT_TRUE(harness.session.openPrompts.empty());
    EXPECT_EQ(harness.session.status, AgentActivity::working);

    // The hook opens even while the user's dismissal holds, and without a session id.
    EngineHarness latched;
    runScript(latched, {{1, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket))},
                        {2, StatusInput::needsYouDismissed()},
                        {3, hook("Elicitation", {{"session_id", nullptr}})}});
    EXPECT_EQ(promptIds(latched.session), std::vector<std::string>{"elicitation:default"});
}

TEST(StatusEngineNotifications, ClosingTheLastElicitation) {
    // With another ask still open the card keeps asking.
    EngineHarness other;
    runScript(other, {{0, hook("UserPromptSubmit")},
                      {1, hook("Elicitation")},
                      {2, StatusInput::promptOpened(prompt("conn:1", PromptOrigin::socket))},
                      {3, hook("ElicitationResult")}});
    EXPECT_EQ(promptIds(other.session), std::vector<std::string>{"conn:1"});
    EXPECT_EQ(other.session.status, AgentActivity::needsInput);

    // An elicitation the user interrupted ends the turn interrupted once it closes.
    EngineHarness interrupted;
    runScript(interrupted, {{0, hook("UserPromptSubmit", {{"prompt_id", "p1"}})}, {1, hook("Elicitation")}});
    ClaudeTranscriptInterrupt interrupt;
    interrupt.promptId = "p1";
    interrupted.feed(2, StatusInput::transcriptTurnInterrupted(interrupt));
    interrupted.feed(3, hook("ElicitationResult"));
    EXPECT_EQ(interrupted.session.status, AgentActivity::finishedFlare);
    EXPECT_TRUE(interrupted.session.interrupted);
    EXPECT_TRUE(interrupted.session.flareSuppressed);

    // With an unseen failure the card keeps asking for attention.
    EngineHarness failed;
    runScript(failed, {{0, hook("UserPromptSubmit")},
                       {1, StatusInput::failureDetected({"api error", std::nullopt, atSecond(1)}, false)},
                       {2, hook("Elicitation")},
                       {3, hook("ElicitationResult")}});
    EXPECT_TRUE(failed.session.openPrompts.empty());
    EXPECT_EQ(failed.session.status, AgentActivity::needsInput);
}

} // namespace
} // namespace vidav
