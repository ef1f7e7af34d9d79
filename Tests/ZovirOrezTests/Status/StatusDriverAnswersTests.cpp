#include "StatusDriverDoorsTestSupport.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace vidav::testing;
using Calls = std::vector<std::string>;
using Ids = std::vector<std::string>;

const std::string allowBody(StatusReplies::allow);

/// The reply written on a question's connection, parsed.
JSONValue parsedReply(const std::string& call, const std::string& promptId) {
    const std::string prefix = "answerQuestion(" + promptId + ", ";
    EXPECT_TRUE(call.starts_with(prefix)) << call;
    return parseJSON(call.substr(prefix.size(), call.size() - prefix.size() - 1)).value_or(JSONValue());
}

struct StatusDriverAnswers : PromptDoorHarness {
    /// An AskUserQuestion with one question per header, admitted through its door on `connection`.
    void askQuestions(const std::vector<std::string>& headers, const std::string& connection) {
        JSONValue questions = JSONValue::array();
        for (const std::string& header : headers)
            questions.push_back({{"question", "Pick a " + header + "?"},
                                 {"header", header},
                                 {"options", {{{"label", "one"}}, {{"label", "two"}}}}});
        askUserQuestion(
            permissionEvent("s1", "AskUserQuestion", {{"tool_input", {{"questions", questions}}}}),
            connection);
    }
};

TEST_F(StatusDriverAnswers, NoRequestToFindChangesNothing) {
    permission(permissionEvent("s1"), "conn:1");
    question(questionEvent("s2"), "conn:2");
    host.calls.clear();

    host.approvePermission(false, "conn:9");
    host.denyPermission("conn:9");
    host.answerQuestion("yes", "conn:9");
    host.answerQuestionMulti({{"Go on?", "yes"}}, "conn:9");
    host.skipQuestion("conn:9");
    host.dismissQuestionPrompt("conn:9");
    host.permissions.clear();
    host.questions.clear();
    host.approvePermission(true, std::nullopt);
    host.denyPermission(std::nullopt);
    host.skipQuestion(std::nullopt);

    EXPECT_EQ(host.calls, Calls{});
}

TEST_F(StatusDriverAnswers, ApproveFollowsTheContractOrderAndAnswersTheHeadWithoutAnId) {
    permission(permissionEvent("s1", "Bash", {{"tool_use_id", "toolu_1"}}), "conn:1");
    permission(permissionEvent("s1", "Edit", {{"tool_use_id", "toolu_2"}}), "conn:2");
    host.calls.clear();

    host.approvePermission(false, std::nullopt);

    EXPECT_EQ(host.calls, (Calls{
                              "driverPermissionsDrained(s1)",
                              "answerPermission(conn:1, " + allowBody + ")",
                              "driverRefresh()", // the human answered
                              "driverPromptEnded(conn:1)",
                              "driverRefresh()", // the prompt resolved
                              "driverShowNextPending()",
                              "driverRefresh()",
                          }));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:2"}));
    EXPECT_EQ(openIds("s1"), (Ids{"conn:2"}));
}

TEST_F(StatusDriverAnswers, DenyRepointsTheActiveSessionAndSettlesTheCard) {
    permission(permissionEvent("s1"), "conn:1");
    host.calls.clear();

    host.denyPermission("conn:1");

    EXPECT_EQ(host.calls, (Calls{
                              "driverPermissionsDrained(s1)",
                              "answerPermission(conn:1, " + denyBody + ")",
                              "driverRefresh()",
                              "driverPromptEnded(conn:1)",
                              "driverRefresh()",
                              "driverRepointActiveSession(s1)",
                              "driverShowNextPending()",
                              "driverRefresh()",
                          }));
    EXPECT_TRUE(host.permissions.empty());
    EXPECT_EQ(host.cards.at("s1").currentTool, std::nullopt);
    EXPECT_NE(host.cards.at("s1").status, AgentActivity::needsInput);
}

TEST_F(StatusDriverAnswers, ApproveAlwaysAnswersInTheAgentsOwnForm) {
    struct Case {
        std::string source;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"claude", StatusReplies::claudeAlwaysAllow("Bash")},
        {"gemini", StatusReplies::claudeAlwaysAllow("Bash")},
        {"zcode", StatusReplies::zcodeAlwaysAllow("Bash")},
        // Codex stores the rule itself and gets the plain allow.
        {"codex", allowBody},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        host.calls.clear();
        permission(permissionEvent("s-" + test.source, "Bash", {{"_source", test.source}}),
                   "conn:" + test.source);
        host.approvePermission(true, "conn:" + test.source);
        EXPECT_EQ(host.callsTo("answerPermission"),
                  (Calls{"answerPermission(conn:" + test.source + ", " + test.expected + ")"}));
    }
    EXPECT_NE(StatusReplies::zcodeAlwaysAllow("Bash").find("\"permissionUpdates\""), std::string::npos);
    EXPECT_NE(StatusReplies::claudeAlwaysAllow("Bash").find("\"updatedPermissions\""), std::string::npos);
    EXPECT_EQ(host.callsTo("persistCodexAlwaysAllowRule"),
              (Calls{"persistCodexAlwaysAllowRule(PermissionRequest@s-codex)"}));
}

TEST_F(StatusDriverAnswers, ACodexRuleThatCannotBeStoredKeepsTheRequestWaitingAndMarked) {
    permission(permissionEvent("s1", "Edit", {{"tool_use_id", "toolu_1"}}), "conn:1");
    permission(permissionEvent("s1", "Bash", {{"_source", "codex"}, {"tool_use_id", "toolu_2"}}), "conn:2");
    host.persistCodexRuleSucceeds = false;
    host.canPersistCodexRule = true;
    const SessionSnapshot before = host.cards.at("s1");
    host.calls.clear();

    host.approvePermission(true, "conn:2");

    EXPECT_EQ(host.calls, (Calls{"persistCodexAlwaysAllowRule(PermissionRequest@s1)",
                                 "canPersistCodexAlwaysAllowRule(PermissionRequest@s1)"}));
    ASSERT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:2"}));
    EXPECT_TRUE(host.permissions[1].persistenceFailed());
    EXPECT_TRUE(host.permissions[1].allowsPersistentApproval());
    EXPECT_FALSE(host.permissions[0].persistenceFailed());
    EXPECT_EQ(host.cards.at("s1"), before);

    // Once is still possible, and ends it normally.
    host.approvePermission(false, "conn:2");
    EXPECT_EQ(host.callsTo("answerPermission"), (Calls{"answerPermission(conn:2, " + allowBody + ")"}));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1"}));
}

TEST_F(StatusDriverAnswers, ACodexAlwaysAllowIsAnsweredOnlyWhenItsRuleIsWrittenAndNotAfterAnotherAnswer) {
    permission(permissionEvent("s1", "Bash", {{"_source", "codex"}, {"tool_use_id", "toolu_1"}}), "conn:1");
    permission(permissionEvent("s1", "Bash", {{"_source", "codex"}, {"tool_use_id", "toolu_2"}}), "conn:2");
    host.holdCodexRuleWrites = true;
    host.calls.clear();

    host.approvePermission(true, "conn:1");
    host.approvePermission(true, "conn:2");
    ASSERT_EQ(host.heldCodexRuleWrites.size(), 2u);
    EXPECT_EQ(host.callsTo("answerPermission"), Calls{}) << "nothing is answered while the rules are written";
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:2"}));

    // The second is answered once while its rule is still being written; its late result changes nothing.
    host.approvePermission(false, "conn:2");
    host.heldCodexRuleWrites[1](true);
    host.heldCodexRuleWrites[0](true);
    EXPECT_EQ(host.callsTo("answerPermission"), (Calls{"answerPermission(conn:2, " + allowBody + ")",
                                                       "answerPermission(conn:1, " + allowBody + ")"}));
    EXPECT_TRUE(host.permissions.empty());
}

TEST_F(StatusDriverAnswers, ANotificationAnswerGivesTheExactBodyAndEndsThePromptAsAHumanAnswer) {
    question(questionEvent("s1"), "conn:1");
    host.cards.at("s1").failure = FailureInfo{"API error", std::nullopt, clock.now()};
    host.calls.clear();

    host.answerQuestion("yes, go", std::nullopt);

    EXPECT_EQ(
        host.calls,
        (Calls{
            R"(answerQuestion(conn:1, {"hookSpecificOutput":{"hookEventName":"Notification","answer":"yes, go"}}))",
            "driverRefresh()",
            "driverPromptEnded(conn:1)",
            "driverRefresh()",
            "driverShowNextPending()",
            "driverRefresh()",
        }));
    EXPECT_TRUE(host.questions.empty());
    // The human answered: the failure the card held is cleared.
    EXPECT_EQ(host.cards.at("s1").failure, std::nullopt);
}

TEST_F(StatusDriverAnswers, AnswersArePairedWithTheItemsInOrderAndTheRestLeftOut) {
    struct Case {
        std::vector<std::string> headers;
        StatusDriverAnswerPairs pairs;
        JSONValue answers;
    };
    const std::vector<Case> cases = {
        {{"Colour", "Size", "Shape"},
         {{"x", "red"}, {"y", "big"}},
         {{"Pick a Colour?", "red"}, {"Pick a Size?", "big"}}},
        {{"Colour", "Size"},
         {{"x", "red"}, {"y", "big"}, {"z", "round"}},
         {{"Pick a Colour?", "red"}, {"Pick a Size?", "big"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.headers.size());
        host.calls.clear();
        askQuestions(test.headers, "conn:1");
        host.answeredQuestionIds.clear();
        host.answerQuestionMulti(test.pairs, "conn:1");
        const Calls replies = host.callsTo("answerQuestion");
        ASSERT_EQ(replies.size(), 1u);
        const JSONValue reply = parsedReply(replies[0], "conn:1");
        const JSONValue& decision = reply["hookSpecificOutput"]["decision"];
        EXPECT_EQ(decision["behavior"], "allow");
        EXPECT_EQ(decision["updatedInput"]["answers"], test.answers);
        EXPECT_EQ(decision["updatedInput"]["answer"], "red");
        EXPECT_EQ(decision["updatedInput"]["questions"].size(), test.headers.size());
        EXPECT_TRUE(host.questions.empty());
    }
}

TEST_F(StatusDriverAnswers, AOneTextAnswerToAStructuredPermissionQuestionIsIgnored) {
    askQuestions({"Colour"}, "conn:1");
    host.calls.clear();
    host.answerQuestion("red", "conn:1");
    EXPECT_EQ(host.calls, Calls{});
    EXPECT_EQ(host.questionIds(), (Ids{"conn:1"}));
}

TEST_F(StatusDriverAnswers, ACommandLineQuestionIsSubmittedOrHandedBackAndStaysQueued) {
    FakeQuestion single =
        FakeQuestion::make("s1", "cli:1", FakeQuestionChannel::codexCLI, false, {{"question", "Which?"}});
    single.setAskUserQuestionState(AskUserQuestionState{{{QuestionPayload{"Which?"}, "q_which"}}});
    FakeQuestion pair =
        FakeQuestion::make("s1", "cli:2", FakeQuestionChannel::codexCLI, false, {{"question", "Two?"}});
    pair.setAskUserQuestionState(
        AskUserQuestionState{{{QuestionPayload{"A?"}, "q_a"}, {QuestionPayload{"B?"}, "q_b"}}});
    host.questions = {single, pair};

    host.answerQuestion("left", "cli:1");
    // A one-text answer cannot fill two questions.
    host.answerQuestion("left", "cli:2");
    host.answeredQuestionIds.clear();
    host.answerQuestionMulti({{"A?", "x"}, {"B?", "y"}}, "cli:2");
    host.answeredQuestionIds.clear();
    host.skipQuestion("cli:2");

    EXPECT_EQ(host.calls,
              (Calls{"codexCLISubmit({q_which=[left]}, cli:1)", "codexCLISubmit({q_a=[x],q_b=[y]}, cli:2)",
                     "codexCLIReturnToCodex(cli:2)"}));
    EXPECT_EQ(host.questionIds(), (Ids{"cli:1", "cli:2"}));
}

TEST_F(StatusDriverAnswers, AnAppServerQuestionIsResolvedWithAnswerListsUnderItsKey) {
    host.addCard("s1");
    FakeQuestion headed = FakeQuestion::make("s1", "app:1", FakeQuestionChannel::codexAppServer);
    headed.setQuestion(QuestionPayload{"Name?", std::nullopt, std::nullopt, "Project"});
    host.questions = {
        headed,
        FakeQuestion::make("s1", "app:2", FakeQuestionChannel::codexAppServer, false, {{"question", "Why?"}}),
        FakeQuestion::make("s1", "app:3", FakeQuestionChannel::codexAppServer),
    };

    host.answerQuestion("vidav", "app:1");
    host.answerQuestionMulti({}, "app:2");
    host.skipQuestion("app:3");

    EXPECT_EQ(host.callsTo("resolveCodexAppServerQuestion"),
              (Calls{"resolveCodexAppServerQuestion(app:1, {Project=[vidav]})",
                     "resolveCodexAppServerQuestion(app:2, {answer=[]})",
                     "resolveCodexAppServerQuestion(app:3, nil)"}));
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(StatusDriverAnswers, SkipRepliesWithoutAHumanAnswer) {
    struct Case {
        bool fromPermission;
        std::string reply;
    };
    for (const Case& test :
         {Case{false, std::string(StatusReplies::notificationSkipped)}, Case{true, denyBody}}) {
        SCOPED_TRACE(test.fromPermission);
        if (test.fromPermission)
            askQuestions({"Colour"}, "conn:2");
        else
            question(questionEvent("s1"), "conn:2");
        host.cards.at("s1").failure = FailureInfo{"API error", std::nullopt, clock.now()};
        host.answeredQuestionIds.clear();
        host.calls.clear();

        host.skipQuestion("conn:2");

        EXPECT_EQ(host.calls,
                  (Calls{"answerQuestion(conn:2, " + test.reply + ")", "driverPromptEnded(conn:2)",
                         "driverRefresh()", "driverShowNextPending()", "driverRefresh()"}));
        // No human answer: the card keeps its failure.
        EXPECT_NE(host.cards.at("s1").failure, std::nullopt);
        EXPECT_TRUE(host.questions.empty());
    }
}

TEST_F(StatusDriverAnswers, DismissMovesTheQuestionBehindTheOthersAndItCanStillBeAnswered) {
    question(questionEvent("s1"), "conn:1");
    host.questions.push_back(FakeQuestion::make("s2", "conn:2"));
    host.calls.clear();

    host.dismissQuestionPrompt("conn:1");

    EXPECT_EQ(host.calls, (Calls{"driverQuestionDismissed(true, conn:1)", "clearPromptEngagement(conn:1)",
                                 "driverShowNextPending()", "driverRefresh()"}));
    EXPECT_EQ(host.questionIds(), (Ids{"conn:2", "conn:1"}));
    EXPECT_EQ(openIds("s1"), (Ids{"conn:1"}));

    host.answerQuestion("yes", "conn:1");
    EXPECT_EQ(host.questionIds(), (Ids{"conn:2"}));
    EXPECT_TRUE(host.cards.at("s1").openPrompts.empty());
}

TEST_F(StatusDriverAnswers, ARequestWithoutASessionIdAnswersForTheDefaultCard) {
    permission(permissionEvent(std::nullopt), "conn:1");
    host.calls.clear();
    host.denyPermission("conn:1");
    EXPECT_EQ(host.calls.front(), "driverPermissionsDrained(default)");
    EXPECT_EQ(host.callsTo("driverRepointActiveSession"), (Calls{"driverRepointActiveSession(default)"}));
    EXPECT_TRUE(host.cards.at("default").openPrompts.empty());
}

} // namespace
} // namespace vidav
