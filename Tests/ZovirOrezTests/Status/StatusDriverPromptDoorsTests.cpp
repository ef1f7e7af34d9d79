#include "StatusDriverDoorsTestSupport.h"

#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace vidav::testing;
using Calls = std::vector<std::string>;
using Ids = std::vector<std::string>;

struct StatusDriverPromptDoors : PromptDoorHarness {};

TEST_F(StatusDriverPromptDoors, APermissionIsAdmittedOntoItsCardInTheDoorsOrder) {
    permission(permissionEvent("s1", "Bash", {{"tool_use_id", "toolu_1"}}), "conn:1");

    EXPECT_EQ(host.calls, (Calls{
                              "hostAdoptedEvent(PermissionRequest@s1)",
                              "driverMonitorSession(s1)",
                              "driverPermissionsDrained(s1)",
                              "driverRefresh()", // the prompt opened
                              "driverFirstAskQueued(permission, s1, PermissionRequest@s1)",
                              "driverRefresh()",
                          }));
    EXPECT_TRUE(answeredNow.empty());
    EXPECT_EQ(made, (Ids{"conn:1"}));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1"}));
    const SessionSnapshot& card = host.cards.at("s1");
    EXPECT_EQ(card.status, AgentActivity::needsInput);
    ASSERT_EQ(card.openPrompts.size(), 1u);
    EXPECT_EQ(card.openPrompts[0],
              (OpenPrompt{"conn:1", PromptKind::permission, PromptOrigin::socket, clock.now()}));
    EXPECT_EQ(card.currentTool, "Bash");
    EXPECT_EQ(card.toolDescription, "make test");
}

TEST_F(StatusDriverPromptDoors, AnAskFromAClosedSubagentIsAnsweredAtOnceAndNeverQueued) {
    const JSONValue fromSubagent = {{"agent_id", "agent-1"}};
    struct Case {
        std::string door;
        std::string reply;
    };
    for (const Case& test :
         {Case{"permission", denyBody}, Case{"question", "{}"}, Case{"askUserQuestion", denyBody}}) {
        SCOPED_TRACE(test.door);
        host.cards.clear();
        host.addCard("s1").closedSubagentIds.insert("agent-1");
        answeredNow.clear();
        if (test.door == "permission")
            permission(permissionEvent("s1", "Bash", fromSubagent), "conn:1");
        else if (test.door == "question")
            question(questionEvent("s1", "Go on?", fromSubagent), "conn:1");
        else
            askUserQuestion(
                permissionEvent("s1", "AskUserQuestion",
                                {{"agent_id", "agent-1"}, {"tool_input", {{"question", "Which?"}}}}),
                "conn:1");
        EXPECT_EQ(answeredNow, (Ids{test.reply}));
        EXPECT_TRUE(made.empty());
        EXPECT_TRUE(host.permissions.empty());
        EXPECT_TRUE(host.questions.empty());
        EXPECT_TRUE(host.cards.at("s1").openPrompts.empty());
    }
}

TEST_F(StatusDriverPromptDoors, AHiddenOrFoldedAskOfAClosedSubagentIsStillAdmitted) {
    host.addCard("s1").closedSubagentIds.insert("agent-1");
    permission(permissionEvent("s1", "Bash", {{"agent_id", "agent-1"}, {"_hidden_subsession_ask", true}}),
               "conn:1");
    EXPECT_TRUE(answeredNow.empty());
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1"}));
    // A hidden subsession marks no merged subagent as waiting.
    EXPECT_FALSE(host.cards.at("s1").subagents.contains("agent-1"));
}

TEST_F(StatusDriverPromptDoors, AQuestionWithoutAQuestionGetsNoDecision) {
    question(hookEvent("Notification", {{"message", "Claude needs your attention"}}), "conn:1");
    EXPECT_EQ(answeredNow, (Ids{"{}"}));
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(host.questions.empty());
    // The card is still minted and watched: the ask is its agent's.
    EXPECT_EQ(host.callsTo("driverMonitorSession"), (Calls{"driverMonitorSession(s1)"}));
}

TEST_F(StatusDriverPromptDoors, AnAskUserQuestionThatAsksNothingIsAllowedWithItsInput) {
    const HookEvent ask =
        permissionEvent("s1", "AskUserQuestion", {{"tool_input", {{"question", ""}, {"mode", "quick"}}}});
    askUserQuestion(ask, "conn:1");

    ASSERT_EQ(answeredNow.size(), 1u);
    const JSONValue reply = parseJSON(answeredNow[0]).value_or(JSONValue());
    const JSONValue& decision = reply["hookSpecificOutput"]["decision"];
    EXPECT_EQ(reply["hookSpecificOutput"]["hookEventName"], "PermissionRequest");
    EXPECT_EQ(decision["behavior"], "allow");
    EXPECT_EQ(decision["updatedInput"], (JSONValue{{"question", ""},
                                                   {"mode", "quick"},
                                                   {"questions", JSONValue::array()},
                                                   {"answers", JSONValue::object()}}));
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.calls.back(), "driverRefresh()");
}

TEST_F(StatusDriverPromptDoors, AnAskUserQuestionIsQueuedAsAQuestionWithItsItemsAndItsDraftKey) {
    const JSONValue questions = {{{"question", "Which colour?"}, {"header", "Colour"}},
                                 {{"question", "Which size?"}, {"header", "Size"}}};
    askUserQuestion(permissionEvent("s1", "AskUserQuestion", {{"tool_input", {{"questions", questions}}}}),
                    "conn:1");

    EXPECT_TRUE(answeredNow.empty());
    ASSERT_EQ(host.questionIds(), (Ids{"conn:1"}));
    EXPECT_EQ(host.questions[0].askUserQuestionState()->items.size(), 2u);
    EXPECT_EQ(
        host.callsTo("bindDraftKey"),
        (Calls{"bindDraftKey(conn:1, s1, question, PermissionRequest@s1, [Which colour?,Which size?], false, "
               "nil)"}));
    EXPECT_EQ(host.callsTo("driverQuestionDismissed"), (Calls{"driverQuestionDismissed(false, conn:1)"}));
    EXPECT_EQ(host.cards.at("s1").openPrompts.at(0).kind, PromptKind::question);
}

TEST_F(StatusDriverPromptDoors, TheFirstAskNotificationFiresOnlyWhenTheQueueLengthBecomesOne) {
    permission(permissionEvent("s1", "Bash", {{"tool_use_id", "toolu_1"}}), "conn:1");
    permission(permissionEvent("s2", "Bash", {{"tool_use_id", "toolu_2"}}), "conn:2");
    question(questionEvent("s3"), "conn:3");
    question(questionEvent("s4"), "conn:4");

    EXPECT_EQ(host.callsTo("driverFirstAskQueued"),
              (Calls{"driverFirstAskQueued(permission, s1, PermissionRequest@s1)",
                     "driverFirstAskQueued(question, s3, Notification@s3)"}));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:2"}));
    EXPECT_EQ(host.questionIds(), (Ids{"conn:3", "conn:4"}));
}

TEST_F(StatusDriverPromptDoors, APermissionClosesTheCardsQuestionsButSparesProtectedAndNativeOnes) {
    question(questionEvent("s1"), "conn:1");
    host.questions.push_back(FakeQuestion::make("s1", "conn:2", FakeQuestionChannel::hook, false,
                                                {{"question", "Keep?"}, {"_codex_terminal_ask", true}}));
    host.questions.push_back(FakeQuestion::make("s1", "cli:3", FakeQuestionChannel::codexCLI));
    host.questions.push_back(FakeQuestion::make("s2", "conn:4"));

    permission(permissionEvent("s1"), "conn:5");

    EXPECT_EQ(host.questionIds(), (Ids{"conn:2", "cli:3", "conn:4"}));
    EXPECT_EQ(host.callsTo("answerQuestion"), (Calls{"answerQuestion(conn:1, {})"}));
    EXPECT_EQ(openIds("s1"), (Ids{"conn:5"}));
}

TEST_F(StatusDriverPromptDoors, AQuestionClosesTheCardsPermissionsAndAnAskUserQuestionClosesBoth) {
    permission(permissionEvent("s1"), "conn:1");
    question(questionEvent("s1"), "conn:2");
    EXPECT_EQ(host.permissionIds(), Ids{});
    EXPECT_EQ(host.callsTo("answerPermission"), (Calls{"answerPermission(conn:1, " + denyBody + ")"}));
    EXPECT_EQ(openIds("s1"), (Ids{"conn:2"}));

    permission(permissionEvent("s1", "Edit"), "conn:3");
    askUserQuestion(permissionEvent("s1", "AskUserQuestion", {{"tool_input", {{"question", "Which?"}}}}),
                    "conn:4");
    EXPECT_EQ(host.permissionIds(), Ids{});
    EXPECT_EQ(host.questionIds(), (Ids{"conn:4"}));
    EXPECT_EQ(openIds("s1"), (Ids{"conn:4"}));
}

TEST_F(StatusDriverPromptDoors, NothingIsClosedWhileTheUserIsEngagedWithAnAskOfTheCard) {
    question(questionEvent("s1"), "conn:1");
    host.engagedPromptIds = {"conn:1"};

    permission(permissionEvent("s1"), "conn:2");
    askUserQuestion(permissionEvent("s1", "AskUserQuestion", {{"tool_input", {{"question", "Which?"}}}}),
                    "conn:3");

    EXPECT_EQ(host.questionIds(), (Ids{"conn:1", "conn:3"}));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:2"}));
    EXPECT_EQ(openIds("s1"), (Ids{"conn:1", "conn:2", "conn:3"}));
    EXPECT_EQ(host.callsTo("answerQuestion"), Calls{});
    EXPECT_EQ(host.callsTo("answerPermission"), Calls{});
}

TEST_F(StatusDriverPromptDoors, ASessionlessAskLandsOnTheDefaultCardAndMintsItOnce) {
    permission(permissionEvent(std::nullopt, "Bash", {{"tool_use_id", "toolu_1"}}), std::nullopt);
    permission(permissionEvent(std::nullopt, "Edit", {{"tool_use_id", "toolu_2"}}), std::nullopt);
    EXPECT_EQ(host.cards.size(), 1u);
    EXPECT_EQ(openIds("default"), (Ids{"toolu_1", "toolu_2"}));
    // Without a connection or tool-use id the prompt falls back to the legacy id.
    question(questionEvent(std::nullopt), std::nullopt);
    EXPECT_EQ(host.questionIds(), (Ids{"legacy:question:default"}));
}

TEST_F(StatusDriverPromptDoors, ARepeatedPermissionForTheSameCallTakesTheQueuedOnesPlace) {
    const HookEvent ask = permissionEvent("s1", "Bash", {{"tool_use_id", "toolu_1"}});
    permission(ask, "conn:1");
    host.calls.clear();
    permission(ask, "conn:2");

    EXPECT_EQ(host.permissionIds(), (Ids{"conn:2"}));
    EXPECT_EQ(host.callsTo("answerPermission"), (Calls{"answerPermission(conn:1, {})"}));
    EXPECT_EQ(host.callsTo("driverFirstAskQueued"), Calls{});
    EXPECT_EQ(host.calls.back(), "driverRefresh()");
    EXPECT_EQ(openIds("s1"), (Ids{"conn:2"}));
}

TEST_F(StatusDriverPromptDoors, AFoldedChildsAskOpensOnTheParentAsAChildTaskAsk) {
    permission(
        permissionEvent("parent", "Bash", {{"_folded_child", true}, {"_folded_child_session", "child-1"}}),
        "conn:1");
    const SessionSnapshot& card = host.cards.at("parent");
    EXPECT_EQ(card.status, AgentActivity::needsInput);
    // A child task's ask, unlike the card's own, counts the asking child into the card's child-task episode.
    EXPECT_TRUE(card.childTaskRunning);
    EXPECT_EQ(card.childTaskEpisodeChildren, (std::set<std::string>{"child-1"}));
    EXPECT_EQ(openIds("parent"), (Ids{"conn:1"}));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1"}));
}

TEST_F(StatusDriverPromptDoors, ALocalCodexTerminalAskIsStampedProtected) {
    permission(permissionEvent("s1", "Bash", {{"_source", "codex"}}), "conn:1");
    ASSERT_EQ(host.permissionIds(), (Ids{"conn:1"}));
    EXPECT_EQ(host.permissions[0].event().rawJSON["_codex_terminal_ask"], true);
    EXPECT_EQ(host.protectedAskPromptIds("s1"), (std::set<std::string>{"conn:1"}));
    // An ask the Codex app hosts is not.
    permission(permissionEvent("s2", "Bash", {{"_source", "codex"}, {"_codex_hook_host", "app"}}), "conn:2");
    EXPECT_FALSE(host.permissions[1].event().rawJSON.contains("_codex_terminal_ask"));
}

TEST_F(StatusDriverPromptDoors, AnAdoptedAskRunsTheDoorAgainOnTheAdoptingCard) {
    host.adoptEvent = [](const HookEvent& event) -> std::optional<HookEvent> {
        if (event.sessionId != "child")
            return std::nullopt;
        return StatusDriverRouting::readdressed(event, "parent");
    };
    permission(permissionEvent("child"), "conn:1");
    EXPECT_FALSE(host.cards.contains("child"));
    EXPECT_EQ(openIds("parent"), (Ids{"conn:1"}));
    EXPECT_EQ(host.permissions.at(0).event().sessionId, "parent");
    EXPECT_EQ(made, (Ids{"conn:1"}));
}

TEST_F(StatusDriverPromptDoors, ACarriedAskOpensOnItsOwnCardWithoutQueueing) {
    const OpenPrompt carried{"conn:1", PromptKind::question, PromptOrigin::socket, clock.now()};
    host.carriedAskDoor(questionEvent("child"), carried);
    EXPECT_EQ(host.cards.at("child").openPrompts, (std::vector<OpenPrompt>{carried}));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.callsTo("driverMonitorSession"), (Calls{"driverMonitorSession(child)"}));
}

} // namespace
} // namespace vidav
