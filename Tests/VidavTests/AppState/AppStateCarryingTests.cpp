#include "AppStateTestSupport.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

struct CarryFixture : AppStateFixture {
    /// The cards the queued asks name, in queue order.
    std::vector<std::string> permissionCards() {
        std::vector<std::string> ids;
        for (const auto& request : state->permissions())
            ids.push_back(PanelPromptAnswers::requestSessionId(request.event()) + "/" + request.promptId());
        return ids;
    }
    std::vector<std::string> questionCards() {
        std::vector<std::string> ids;
        for (const auto& question : state->questions())
            ids.push_back(PanelPromptAnswers::requestSessionId(question.event()) + "/" + question.promptId());
        return ids;
    }
    std::vector<std::string> openPromptIds(const std::string& sessionId) {
        std::vector<std::string> ids;
        for (const auto& prompt : state->cards().at(sessionId).openPrompts)
            ids.push_back(prompt.id);
        return ids;
    }
};

struct AppStateCarryingTest : ::testing::Test, CarryFixture {};

TEST_F(AppStateCarryingTest, ACardWithoutAsksMayGoAtOnce) {
    addCard("child");
    queuePermission("other", "p0");
    EXPECT_TRUE(state->carryHeldAsksBeforeWithdrawal("child", std::nullopt, std::nullopt));
    EXPECT_EQ(permissionCards(), std::vector<std::string>{"other/p0"});
}

TEST_F(AppStateCarryingTest, AChildsAsksMoveOntoItsParentInPlace) {
    addCard("parent");
    addCard("child");
    queuePermission("other", "p0");
    HeldConnection permission = queuePermission("child", "p1");
    HeldConnection question = queueQuestion("child", "q1");
    ASSERT_TRUE(state->carryHeldAsksBeforeWithdrawal("child", "parent", std::nullopt));
    EXPECT_EQ(permissionCards(), (std::vector<std::string>{"other/p0", "parent/p1"}));
    EXPECT_EQ(questionCards(), std::vector<std::string>{"parent/q1"});
    EXPECT_EQ(openPromptIds("parent"), (std::vector<std::string>{"p1", "q1"}));
    const HookEvent& moved = state->permissions()[1].event();
    EXPECT_EQ(moved.rawJSON.value("agent_id", ""), "child");
    EXPECT_EQ(moved.rawJSON.value("agent_type", ""), "default");
    EXPECT_FALSE(moved.rawJSON.contains("_hidden_subsession_ask"));
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const std::string& line) {
        return line == "AppState: ↪︎ held asks carried reason=fold from=child to=parent permissions=1 "
                       "questions=1";
    }));

    // The answer given on the parent reaches the child's own connection.
    state->approvePermission(false, "p1");
    ASSERT_EQ(permission.written->size(), 1u);
    EXPECT_NE(permission.written->front().find(R"("behavior":"allow")"), std::string::npos);
    EXPECT_TRUE(question.written->empty());
}

TEST_F(AppStateCarryingTest, AnAskThatCannotMoveLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::optional<std::string> destination;
        bool remote = false;
        bool codexQuestion = false;
        std::optional<std::string> parentProviderId;
    };
    const Case cases[] = {
        {"no destination", std::nullopt},
        {"the same card", "child"},
        {"an unknown card", "nobody"},
        {"a remote session's ask", "parent", true},
        {"a Codex command-line question", "parent", false, true},
        {"a fold into itself", "parent", false, false, "child"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        CarryFixture fresh;
        fresh.addCard("parent").providerSessionId = each.parentProviderId;
        fresh.addCard("child");
        fresh.queuePermission("child", "p1");
        fresh.queueQuestion("child", "q1");
        std::string source = "child";
        if (each.remote) {
            // A remote session's ask names its host's card.
            source = "remote:host-a:child";
            fresh.addCard(source);
            HeldConnection connection;
            JSONValue payload{{"hook_event_name", "PermissionRequest"},
                              {"session_id", "child"},
                              {"_remote_host_id", "host-a"},
                              {"tool_name", "Bash"}};
            fresh.state->permissionQueue().emplace_back(parseHookEvent(payload), connection.channel(), "p2",
                                                        true);
        }
        if (each.codexQuestion)
            fresh.state->questionQueue().emplace_back(
                parseHookEvent(JSONValue{{"hook_event_name", "Notification"}, {"session_id", "child"}}),
                QuestionPayload{}, QuestionResolution::codexCLI(), "q2", false);
        const auto permissionsBefore = fresh.permissionCards();
        const auto questionsBefore = fresh.questionCards();
        EXPECT_FALSE(fresh.state->carryHeldAsksBeforeWithdrawal(source, each.destination, std::nullopt));
        EXPECT_EQ(fresh.permissionCards(), permissionsBefore);
        EXPECT_EQ(fresh.questionCards(), questionsBefore);
        EXPECT_TRUE(fresh.state->cards().at("parent").openPrompts.empty());
    }
}

TEST_F(AppStateCarryingTest, HideModeMarksTheCarriedAsks) {
    settings.setValue("pluginSessionMode", "hide");
    addCard("parent");
    addCard("child");
    queuePermission("child", "p1");
    ASSERT_TRUE(state->carryHeldAsksBeforeWithdrawal("child", "parent", "agent-7"));
    const HookEvent& moved = state->permissions()[0].event();
    EXPECT_EQ(moved.rawJSON.value("_hidden_subsession_ask", false), true);
    EXPECT_EQ(moved.rawJSON.value("agent_id", ""), "agent-7");
}

TEST_F(AppStateCarryingTest, AnAskWithoutASessionBelongsToTheDefaultCard) {
    addCard("parent");
    addCard("child");
    queuePermission(std::nullopt, "p1");
    EXPECT_TRUE(state->carryHeldAsksBeforeWithdrawal("child", "parent", std::nullopt));
    EXPECT_EQ(permissionCards(), std::vector<std::string>{"default/p1"});
    addCard("default");
    EXPECT_TRUE(state->carryHeldAsksBeforeWithdrawal("default", "parent", std::nullopt));
    EXPECT_EQ(permissionCards(), std::vector<std::string>{"parent/p1"});
}

TEST_F(AppStateCarryingTest, OnlyAnUnseenFailureMovesAndTheSourceKeepsIt) {
    addCard("parent");
    SessionSnapshot& child = addCard("child");
    child.failure = FailureInfo{"Overloaded", std::nullopt, kAppStateStart};
    state->transferUnseenFailure("child", "parent");
    ASSERT_TRUE(state->cards().at("parent").failure);
    EXPECT_EQ(state->cards().at("parent").failure->reason, "Overloaded");
    EXPECT_TRUE(state->cards().at("child").failure);

    addCard("other");
    state->acknowledgeFailureBeforeHiding("child");
    EXPECT_FALSE(state->cards().at("child").holdsUnseenFailure());
    state->transferUnseenFailure("child", "other");
    EXPECT_FALSE(state->cards().at("other").failure) << "a seen failure stays where it is";
}

} // namespace
} // namespace vidav::testing
