// The prompt cards' QML model over the real application state, fed by the real bridge through the real
// hook server: what it shows, and that its actions reach the waiting bridge.
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Qt/PromptBars/QmlPromptCards.h"

#include "../../AppState/AppStateTestSupport.h"
#include "ScriptedJumpPresenter.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

/// A Claude Code permission request as the agent sends it: the recorded Bash call's payload, asked as a
/// PermissionRequest of `sessionId`.
std::string permissionPayload(const std::string& sessionId, const std::string& command) {
    JSONValue payload =
        parseJSON(testing::readFile(testing::sharedFixture("claude-code/bash-turn/03-PreToolUse.json")))
            .value();
    payload["hook_event_name"] = "PermissionRequest";
    payload["session_id"] = sessionId;
    payload["tool_input"]["command"] = command;
    payload.erase("tool_use_id");
    return compactJSON(payload);
}

class QmlPromptCardsTest : public ::testing::Test, protected testing::AppStateFixture {
protected:
    QmlPromptCardsTest() { server.start(); }
    ~QmlPromptCardsTest() override { server.stop(); }

    bool pumpUntil(const std::function<bool()>& done) { return testing::pumpUntil(queue, done); }

    AppStateHookServerHost host{*state};
    IoThread io;
    HookServer server{host,     queue,
                      io,       clock.clock(),
                      settings, HookServer::Options{.log = [](Logger::Level, std::string_view) {}}};
    ScriptedJumpPresenter jumps;
    QmlPromptCards cards{state->panel(), state->panel(), state->panel(), state->panel(), nullptr, &jumps};
};

TEST_F(QmlPromptCardsTest, AllowOnTheShownCardMakesTheRealBridgePrintAllow) {
    int changes = 0;
    QObject::connect(&cards, &QmlPromptCards::cardChanged, [&] { ++changes; });
    testing::BridgeChild first({"--source", "claude"}, permissionPayload("s1", "make build"));
    ASSERT_TRUE(pumpUntil([&] { return state->permissions().size() == 1; }));
    const std::string firstId = state->permissions()[0].promptId();
    // The state opens the card, and its notice reaches the model on the main queue's next turn.
    ASSERT_TRUE(pumpUntil([&] { return cards.cardKind() == "approval"; }));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(state->surface(), ZidizeSurface::approvalCard("s1"));
    EXPECT_EQ(cards.cardId(), QString::fromStdString(firstId));
    EXPECT_EQ(cards.tool(), "Bash");
    EXPECT_EQ(cards.toolInputText(), "make build");
    EXPECT_EQ(cards.queuePosition(), 1);
    EXPECT_EQ(cards.queueTotal(), 1);
    EXPECT_EQ(cards.sessionName(), "project") << "the session's folder";
    // The creature in the plate's gutter: the asking session's, alarmed, without its sign while it moves.
    const QVariantMap mascot = cards.plateMascot();
    EXPECT_EQ(mascot.value("status").toString(), "waiting");
    EXPECT_EQ(mascot.value("overlay").toString(), "permission");
    EXPECT_EQ(mascot.value("sessionKey").toString(), "s1");

    testing::BridgeChild second({"--source", "claude"}, permissionPayload("s2", "rm -rf out"));
    ASSERT_TRUE(pumpUntil([&] { return cards.queueTotal() == 2; }));
    EXPECT_EQ(cards.cardId(), QString::fromStdString(firstId)) << "the first stays shown";

    cards.allow();
    ASSERT_TRUE(pumpUntil([&] { return first.exited(); }));
    EXPECT_EQ(first.exitStatus(), 0);
    EXPECT_NE(first.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << first.standardOutput();
    EXPECT_FALSE(second.exited());

    // The state moves on to the second request; the model follows with a new card.
    ASSERT_TRUE(pumpUntil([&] { return cards.toolInputText() == "rm -rf out"; }));
    EXPECT_NE(cards.cardId(), QString::fromStdString(firstId));
    EXPECT_EQ(cards.queueTotal(), 1);
    cards.deny();
    ASSERT_TRUE(pumpUntil([&] { return second.exited(); }));
    EXPECT_NE(second.standardOutput().find(R"("behavior":"deny")"), std::string::npos)
        << second.standardOutput();
    ASSERT_TRUE(pumpUntil([&] { return cards.cardKind().isEmpty(); }));
    EXPECT_EQ(cards.cardId(), "");
}

TEST_F(QmlPromptCardsTest, AlwaysAllowSendsTheAgentsOwnRuleAndDismissAnswersNothing) {
    cards.alwaysAllow();
    cards.dismiss();
    EXPECT_EQ(cards.cardKind(), "") << "no card, no action";

    testing::BridgeChild always({"--source", "claude"}, permissionPayload("s1", "make"));
    ASSERT_TRUE(pumpUntil([&] { return cards.toolInputText() == "make"; }));
    ASSERT_TRUE(cards.allowsPersistentApproval());
    cards.alwaysAllow();
    ASSERT_TRUE(pumpUntil([&] { return always.exited(); }));
    EXPECT_NE(always.standardOutput().find(R"("updatedPermissions")"), std::string::npos)
        << always.standardOutput();

    testing::BridgeChild dismissed({"--source", "claude"}, permissionPayload("s2", "ls"));
    ASSERT_TRUE(pumpUntil([&] { return cards.toolInputText() == "ls"; }));
    cards.dismiss();
    ASSERT_TRUE(pumpUntil([&] { return cards.cardKind().isEmpty(); }));
    EXPECT_FALSE(dismissed.exited()) << "dismissing answers nothing";
    EXPECT_EQ(state->permissions().size(), 1u);
}

TEST_F(QmlPromptCardsTest, AMultiQuestionAskIsShownAndAnsweredThroughTheRealBridge) {
    const JSONValue ask{
        {"hook_event_name", "PermissionRequest"},
        {"session_id", "s1"},
        {"cwd", "/home/dev/project"},
        {"tool_name", "AskUserQuestion"},
        {"tool_input",
         {{"questions",
           JSONValue::array({{{"question", "Which colour?"},
                              {"header", "Colour"},
                              {"multiSelect", false},
                              {"options", JSONValue::array({{{"label", "Red"}, {"description", "Warm"}},
                                                            {{"label", "Blue"}, {"description", "Cool"}}})}},
                             {{"question", "Which size?"}, {"header", "Size"}, {"multiSelect", false}}})}}}};
    testing::BridgeChild bridge({"--source", "claude"}, compactJSON(ask));
    ASSERT_TRUE(pumpUntil([&] { return cards.cardKind() == "question"; }));
    EXPECT_EQ(cards.question(), "Which colour?");
    EXPECT_EQ(cards.header(), "Colour");
    EXPECT_EQ(cards.options(), (QStringList{"Red", "Blue"}));
    EXPECT_EQ(cards.descriptions(), (QStringList{"Warm", "Cool"}));
    const QVariantList all = cards.allQuestions();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1].toMap().value("question").toString(), "Which size?");
    EXPECT_TRUE(cards.answerEnabled());
    EXPECT_FALSE(cards.isPreview());
    EXPECT_EQ(cards.sessionSource(), "claude");
    EXPECT_EQ(cards.sessionContext(), "/home/dev/project");
    EXPECT_EQ(cards.accent(), QColor(0xFF, 0xB0, 0x42));
    EXPECT_TRUE(cards.canJump());

    cards.setBoxFocus(true, false);
    EXPECT_EQ(state->engagedPromptId(), cards.cardId().toStdString());
    cards.jump();
    EXPECT_EQ(jumps.jumpedSessionIds(), std::vector<std::string>{"s1"});

    // The plate's own path: a row answers the first page, the box the second, and both go in one answer.
    cards.chooseRow(2);
    EXPECT_EQ(cards.question(), "Which colour?") << "the card stays until every page has an answer";
    cards.setAnswerText("Large");
    cards.submitAnswerText();
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
    EXPECT_NE(bridge.standardOutput().find("Blue"), std::string::npos) << bridge.standardOutput();
    EXPECT_NE(bridge.standardOutput().find("Large"), std::string::npos) << bridge.standardOutput();
}

TEST_F(QmlPromptCardsTest, TheSettingsPreviewShowsWithoutARealQuestionAndAnswersNothing) {
    addCard("s1");
    state->setSurface(ZidizeSurface::questionCard("s1"));
    queue.runPending();
    EXPECT_EQ(cards.cardKind(), "");
    state->codexCLIQuestions().setPreviewQuestionPayload(
        QuestionPayload{.question = "Sample?", .options = std::vector<std::string>{"A"}});
    queue.runPending();
    EXPECT_EQ(cards.cardKind(), "question");
    EXPECT_EQ(cards.cardId(), "preview");
    EXPECT_TRUE(cards.isPreview());
    EXPECT_EQ(cards.question(), "Sample?");
    EXPECT_FALSE(cards.canJump());
    cards.answer("A");
    cards.setAnswerText("typed");
    EXPECT_EQ(cards.cardId(), "preview");
}

TEST_F(QmlPromptCardsTest, ATypedDraftIsKeptForTheQuestionAndOfferedAgain) {
    testing::BridgeChild bridge({"--source", "claude"},
                                R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/w",)"
                                R"("tool_name":"AskUserQuestion","tool_input":{"questions":)"
                                R"([{"question":"Name?","header":"Name"}]}})");
    ASSERT_TRUE(pumpUntil([&] { return cards.cardKind() == "question"; }));
    EXPECT_EQ(cards.initialDraftText(), "");
    cards.setAnswerText("half a na");
    cards.refresh();
    EXPECT_EQ(cards.initialDraftText(), "half a na");
    cards.setAnswerText("Ada");
    cards.submitAnswerText();
    ASSERT_TRUE(pumpUntil([&] { return bridge.exited(); }));
    EXPECT_NE(bridge.standardOutput().find("Ada"), std::string::npos) << bridge.standardOutput();
}

} // namespace
} // namespace vidav
