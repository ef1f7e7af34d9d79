// The card's controls call their operations with the card's own ids, over the real state, the real hook
// server and the real bridge.
#include "../AppState/AppStateTestSupport.h"
#include "../HookServer/HookServerHarness.h"

#include "TestSupport.h"
#include "Vidav/CardControls/SessionCardActions.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace vidav {
namespace {

class SessionCardActionsTest : public ::testing::Test, protected testing::AppStateFixture {
protected:
    /// The state's panel, handed as each role the controls reach.
    SessionCardActions::Roles roles() {
        PanelState& panel = state->panel();
        return {panel, panel, panel, panel, panel};
    }
    /// The prompt id of the permission request filed under `sessionId`.
    std::string promptIdOf(const std::string& sessionId) const {
        for (const PermissionRequest& request : state->permissions())
            if (PanelPromptAnswers::requestSessionId(request.event()) == sessionId)
                return request.promptId();
        return {};
    }
};

std::string cardActionsAsk(const std::string& session, const std::string& file) {
    return R"({"hook_event_name":"PermissionRequest","session_id":")" + session +
           R"(","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":")" + file + R"("}})";
}

TEST_F(SessionCardActionsTest, TwoWaitingCardsEachAnswerTheirOwnRealBridge) {
    AppStateHookServerHost host(*state);
    IoThread io;
    HookServer server(host, queue, io, clock.clock(), settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
    ASSERT_TRUE(server.start().has_value());
    testing::BridgeChild first({"--source", "claude"}, cardActionsAsk("s1", "/work/p/a"));
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->permissions().size() == 1; }));
    testing::BridgeChild second({"--source", "claude"}, cardActionsAsk("s2", "/work/p/b"));
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->permissions().size() == 2; }));

    // The second card's keys answer its own request although the first one heads the queue.
    const SessionCardActions cardTwo(roles(), "s2", "pin-2", promptIdOf("s2"));
    ASSERT_NE(cardTwo.inlinePromptId(), state->permissions()[0].promptId());
    InlinePermissionKeys keysOne(state->panel(), promptIdOf("s1"));
    InlinePermissionKeys keysTwo(state->panel(), cardTwo.inlinePromptId());
    keysTwo.deny();
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return second.exited(); }));
    EXPECT_NE(second.standardOutput().find(R"("behavior":"deny")"), std::string::npos)
        << second.standardOutput();
    EXPECT_FALSE(first.exited());

    keysOne.allowOnce();
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return first.exited(); }));
    EXPECT_NE(first.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << first.standardOutput();
    EXPECT_TRUE(state->permissions().empty());
}

TEST_F(SessionCardActionsTest, KeysWithoutAnInlineRequestNeverAnswerTheHeadOfTheQueue) {
    addCard("s1");
    const testing::HeldConnection held = queuePermission("s1", "conn:1");
    const SessionCardActions card(roles(), "s2", "pin-2");
    InlinePermissionKeys keys(state->panel(), card.inlinePromptId());
    keys.allowOnce();
    keys.allowAlways();
    keys.deny();
    EXPECT_EQ(state->permissions().size(), 1u);
    EXPECT_TRUE(held.written->empty());
}

TEST_F(SessionCardActionsTest, PinPressedTwiceRestoresTheSettingsFileAndTheStatesPins) {
    testing::TemporaryDirectory folder("vidav-card-pins");
    const std::filesystem::path file = folder.path() / "settings.json";
    FileSettingsBackend defaults(file);
    PanelPinsStore::toggle("other", PanelPinsStore::sessionsKey, defaults);
    state->setPanelPins(PanelPins{{}, {"other"}});
    const JSONValue storedBefore = parseJSON(testing::readFile(file)).value()["pinnedSessions"];
    const PanelPins pinsBefore = state->panelPins();
    addCard("s1");
    SessionCardActions card(roles(), "s1", "pin-1");

    card.togglePin(defaults);
    EXPECT_EQ(state->panelPins().pinnedSessions, (std::vector<std::string>{"pin-1", "other"}));
    EXPECT_NE(parseJSON(testing::readFile(file)).value()["pinnedSessions"], storedBefore);
    card.togglePin(defaults);
    EXPECT_EQ(parseJSON(testing::readFile(file)).value()["pinnedSessions"], storedBefore);
    EXPECT_EQ(state->panelPins(), pinsBefore);
}

TEST_F(SessionCardActionsTest, PriorityArchiveAndAccessibilityActionsUseTheCardsOwnId) {
    addCard("s1", AgentActivity::idle);
    addCard("s2", AgentActivity::idle);
    SessionCardActions card(roles(), "s2", "pin-2");
    EXPECT_TRUE(card.performAccessibilityAction("park_session_menu", settings));
    EXPECT_TRUE(state->cards().at("s2").parked);
    EXPECT_FALSE(state->cards().at("s1").parked);
    card.togglePriority();
    EXPECT_FALSE(state->cards().at("s2").parked);
    EXPECT_TRUE(card.performAccessibilityAction("archive_session_menu", settings));
    EXPECT_TRUE(state->cards().at("s2").archived);
    EXPECT_EQ(state->panel().archiveUndoOffer()->sessionId, "s2");
    EXPECT_FALSE(card.performAccessibilityAction("jump_to_terminal", settings));
}

TEST_F(SessionCardActionsTest, DismissTakesTheCardOutOfNeedsYouAndAnswersItsAsk) {
    addCard("s1", AgentActivity::needsInput);
    const testing::HeldConnection held = queuePermission("s1", "conn:1");
    SessionCardActions(roles(), "s1", "pin-1").dismissNeedsYou();
    EXPECT_TRUE(state->permissions().empty());
    EXPECT_EQ(held.written->size(), 1u);
    EXPECT_NE(state->cards().at("s1").status, AgentActivity::needsInput);
}

TEST_F(SessionCardActionsTest, TheCollapseStepLeavesOnlyTheListOrACompletionCard) {
    addCard("s1");
    const std::vector<std::pair<ZidizeSurface, bool>> cases{
        {ZidizeSurface::sessionList(), true},
        {ZidizeSurface::completionCard("s1"), true},
        {ZidizeSurface::approvalCard("s1"), false},
        {ZidizeSurface::questionCard("s1"), false},
    };
    for (const auto& [surface, collapses] : cases) {
        state->setSurface(surface);
        EXPECT_EQ(SessionCardActions::collapseAfterJump(state->panel()), collapses);
        EXPECT_EQ(state->surface() == ZidizeSurface::collapsed(), collapses);
    }
}

} // namespace
} // namespace vidav
