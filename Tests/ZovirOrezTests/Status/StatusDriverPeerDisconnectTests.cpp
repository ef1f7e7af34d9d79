#include "StatusDriverDoorsTestSupport.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace vidav::testing;
using Calls = std::vector<std::string>;
using Ids = std::vector<std::string>;

struct StatusDriverPeerDisconnect : PromptDoorHarness {};

TEST_F(StatusDriverPeerDisconnect,
       AClosedConnectionIsDisconnectedThenDrainedThenResolvedAndTheToolLineCleared) {
    permission(permissionEvent("s1"), "conn:3");
    ASSERT_EQ(host.cards.at("s1").status, AgentActivity::needsInput);
    ASSERT_EQ(host.cards.at("s1").currentTool, "Bash");
    host.calls.clear();

    host.handlePeerDisconnect("s1", "conn:3");

    EXPECT_EQ(host.calls,
              (Calls{
                  "driverRefresh()", // the engine told the socket went away
                  "driverPermissionsDrained(s1)",
                  "driverLog(permission deny reason=drainPermissions(peer-disconnect) session=s1 "
                  "toolUseId=nil tool=Bash, appState)",
                  "answerPermission(conn:3, " + denyBody + ")",
                  "driverPromptEnded(conn:3)",
                  "driverRefresh()",
                  "driverShowNextPending()",
                  "driverRefresh()",
              }));
    const SessionSnapshot& card = host.cards.at("s1");
    EXPECT_TRUE(host.permissions.empty());
    EXPECT_TRUE(card.openPrompts.empty());
    EXPECT_NE(card.status, AgentActivity::needsInput);
    EXPECT_EQ(card.currentTool, std::nullopt);
    EXPECT_EQ(card.toolDescription, std::nullopt);
}

TEST_F(StatusDriverPeerDisconnect, AQuestionIsGivenUpOnItsChannel) {
    question(questionEvent("s1"), "conn:3");
    host.calls.clear();

    host.handlePeerDisconnect("s1", "conn:3");

    EXPECT_EQ(host.callsTo("abandonQuestion"), (Calls{"abandonQuestion(conn:3, s1, peer-disconnect)"}));
    EXPECT_EQ(host.callsTo("answerQuestion"), (Calls{"answerQuestion(conn:3, {})"}));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(host.cards.at("s1").openPrompts.empty());
}

TEST_F(StatusDriverPeerDisconnect, AnotherAskOfTheCardStaysAndSoDoesTheToolLineWhileTheCardWaits) {
    permission(permissionEvent("s1", "Bash", {{"tool_use_id", "toolu_1"}}), "conn:3");
    // A second permission of the same card closes no permission: both stay queued.
    permission(permissionEvent("s1", "Edit", {{"tool_use_id", "toolu_2"}}), "conn:4");
    ASSERT_EQ(host.permissionIds(), (Ids{"conn:3", "conn:4"}));

    host.handlePeerDisconnect("s1", "conn:3");

    EXPECT_EQ(host.permissionIds(), (Ids{"conn:4"}));
    EXPECT_EQ(openIds("s1"), (Ids{"conn:4"}));
    EXPECT_EQ(host.cards.at("s1").status, AgentActivity::needsInput);
    EXPECT_EQ(host.cards.at("s1").currentTool, "Edit");
}

TEST_F(StatusDriverPeerDisconnect, AnAskCarriedToAnotherCardIsFoundByItsPromptId) {
    permission(permissionEvent("child"), "conn:5");

    // The hook server knows the session the connection was opened for, not the card the ask sits on now.
    host.handlePeerDisconnect("parent", "conn:5");

    EXPECT_TRUE(host.permissions.empty());
    EXPECT_EQ(host.callsTo("answerPermission"), (Calls{"answerPermission(conn:5, " + denyBody + ")"}));
    EXPECT_TRUE(host.cards.at("child").openPrompts.empty());
    EXPECT_FALSE(host.cards.contains("parent"));
}

TEST_F(StatusDriverPeerDisconnect, NothingQueuedForTheSessionOrThePromptMeansNoHostCall) {
    permission(permissionEvent("s2"), "conn:1");
    host.addCard("s1");
    host.calls.clear();

    host.handlePeerDisconnect("s1", std::nullopt);
    host.handlePeerDisconnect("s1", "conn:9");
    host.handlePeerDisconnect("nobody", std::nullopt);

    EXPECT_EQ(host.calls, Calls{});
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1"}));
}

TEST_F(StatusDriverPeerDisconnect, WithoutAPromptIdEverySocketPromptAndEveryQueuedAskOfTheSessionGoes) {
    // A protected Codex terminal ask leaves too: its connection is gone.
    permission(permissionEvent("s1", "Bash", {{"_codex_terminal_ask", true}, {"tool_use_id", "toolu_1"}}),
               "conn:1");
    permission(permissionEvent("s1", "Edit", {{"tool_use_id", "toolu_2"}}), "conn:2");
    permission(permissionEvent("s2"), "conn:3");
    host.calls.clear();

    host.handlePeerDisconnect("s1", std::nullopt);

    EXPECT_EQ(host.permissionIds(), (Ids{"conn:3"}));
    EXPECT_TRUE(host.cards.at("s1").openPrompts.empty());
    EXPECT_EQ(host.callsTo("answerPermission"), (Calls{"answerPermission(conn:1, " + denyBody + ")",
                                                       "answerPermission(conn:2, " + denyBody + ")"}));
    EXPECT_EQ(host.calls.back(), "driverRefresh()");
}

TEST_F(StatusDriverPeerDisconnect, ASessionlessAskIsWithdrawnByItsConnectionsOwnId) {
    // Such an ask waits on the card "default", which no strict session match reaches.
    question(questionEvent(std::nullopt), "conn:8");
    ASSERT_EQ(openIds("default"), (Ids{"conn:8"}));
    host.calls.clear();

    host.handlePeerDisconnect("default", "conn:8");

    EXPECT_EQ(host.calls, (Calls{
                              "driverRefresh()",
                              "abandonQuestion(conn:8, default, peer-disconnect)",
                              "answerQuestion(conn:8, {})",
                              "driverPromptEnded(conn:8)",
                              "driverRefresh()",
                              "driverPermissionsDrained(default)",
                              "driverShowNextPending()",
                              "driverRefresh()",
                          }));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(host.cards.at("default").openPrompts.empty());
    EXPECT_NE(host.cards.at("default").status, AgentActivity::needsInput);

    permission(permissionEvent(std::nullopt), "conn:9");
    host.handlePeerDisconnect("default", "conn:9");
    EXPECT_TRUE(host.permissions.empty());
    EXPECT_EQ(host.callsTo("answerPermission").back(), "answerPermission(conn:9, " + denyBody + ")");
    EXPECT_NE(host.cards.at("default").status, AgentActivity::needsInput);
}

TEST_F(StatusDriverPeerDisconnect, ASessionlessAskWithoutAConnectionIdIsNotGuessedAt) {
    permission(permissionEvent(std::nullopt, "Bash", {{"tool_use_id", "toolu_1"}}), std::nullopt);
    ASSERT_EQ(host.permissionIds(), (Ids{"toolu_1"}));
    host.calls.clear();

    host.handlePeerDisconnect("default", "toolu_1");

    EXPECT_EQ(host.calls, Calls{});
    EXPECT_EQ(host.permissionIds(), (Ids{"toolu_1"}));
}

} // namespace
} // namespace vidav
