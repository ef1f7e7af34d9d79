// A card's own name: what the rename popover's commit stores, clears or leaves alone, and the hint keys
// that say where a waiting card is answered.
#include "AppStateTestSupport.h"
#include "Vidav/Card/CardNameChannel.h"

#include "ZovirOrez/SessionFacts/SessionNameStore.h"

namespace vidav {
namespace {

using testing::AppStateFixture;

TEST(AppStateRenameTest, NameKeyIsThePaneElseSourceAndFolder) {
    EXPECT_EQ(CardNameChannel::nameKey("claude", "/w/app", "p7"), "pane:p7");
    EXPECT_EQ(CardNameChannel::nameKey("claude", "/w/app", ""), "claude|/w/app");
    EXPECT_EQ(CardNameChannel::nameKey("codex", std::nullopt, std::nullopt), "codex|");
    AppStateFixture fixture;
    auto& card = fixture.addCard("s1");
    card.cwd = "/w/app";
    EXPECT_EQ(fixture.state->cardNames().nameKey("s1"), "claude|/w/app");
    card.capturedEnvironment["HERDR_PANE_ID"] = "p3";
    EXPECT_EQ(fixture.state->cardNames().nameKey("s1"), "pane:p3");
    card.source = "claudechat";
    EXPECT_EQ(fixture.state->cardNames().nameKey("s1"), "s1") << "a desktop-app card keeps its card key";
    EXPECT_EQ(fixture.state->cardNames().nameKey("gone"), std::nullopt);
}

TEST(AppStateRenameTest, CommitTrimsStoresClearsAndLeavesTheUnchangedAlone) {
    AppStateFixture fixture;
    InMemorySettingsBackend defaults;
    auto& card = fixture.addCard("s1");
    card.cwd = "/w/app";
    const std::string title = card.cardTitle(std::nullopt);

    fixture.state->panel().commitRename("s1", title, defaults);
    EXPECT_TRUE(SessionNameStore::all(defaults).empty()) << "the shown title unchanged stores nothing";
    EXPECT_FALSE(defaults.value(std::string(SessionNameStore::defaultsKey)).has_value());

    fixture.clock.advance(std::chrono::seconds(5));
    fixture.state->panel().commitRename("s1", "  \tRelease prep \n", defaults);
    const auto stored = SessionNameStore::record("claude|/w/app", defaults);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, "Release prep");
    EXPECT_EQ(stored->sessionID, "s1");
    EXPECT_EQ(stored->updatedAt, fixture.clock.now());
    EXPECT_EQ(fixture.state->cards().at("s1").userDisplayName, "Release prep");
    EXPECT_EQ(fixture.state->cards().at("s1").cardTitle(std::nullopt), "Release prep");

    fixture.state->panel().commitRename("s1", " \n ", defaults);
    EXPECT_TRUE(SessionNameStore::all(defaults).empty());
    EXPECT_EQ(fixture.state->cards().at("s1").userDisplayName, std::nullopt);
    EXPECT_EQ(fixture.state->cards().at("s1").cardTitle(std::nullopt), title);

    fixture.state->panel().commitRename("gone", "Name", defaults);
    EXPECT_TRUE(SessionNameStore::all(defaults).empty());
}

TEST(AppStateRenameTest, AStoredNameMatchingItsLastLabelIsNotRewritten) {
    AppStateFixture fixture;
    InMemorySettingsBackend defaults;
    auto& card = fixture.addCard("s1");
    card.cwd = "/w/app";
    card.capturedEnvironment["HERDR_TAB_ID"] = "t2";
    SessionNameRecord record{
        .name = "Docs", .tabID = "t1", .lastLabel = "Docs", .updatedAt = TimePoint{}, .sessionID = "s1"};
    SessionNameStore::write({{"claude|/w/app", record}}, defaults);
    fixture.state->panel().commitRename("s1", "Docs ", defaults);
    EXPECT_EQ(SessionNameStore::record("claude|/w/app", defaults), record);
    fixture.state->panel().commitRename("s1", "Docs 2", defaults);
    const auto renamed = SessionNameStore::record("claude|/w/app", defaults);
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->name, "Docs 2");
    EXPECT_EQ(renamed->tabID, "t2") << "the tab the card sits in now";
}

TEST(AppStateRenameTest, HintKeysOfChildTasksAndTheChatApp) {
    AppStateFixture fixture;
    auto& parent = fixture.addCard("p", AgentActivity::needsInput);
    EXPECT_EQ(fixture.state->childTaskWaitHintKey("p"), std::nullopt);
    parent.openPrompts.push_back(
        {.id = "child", .kind = PromptKind::permission, .origin = PromptOrigin::childTask});
    EXPECT_EQ(fixture.state->childTaskWaitHintKey("p"), "claude_parked_job_hint");
    parent.status = AgentActivity::working;
    EXPECT_EQ(fixture.state->childTaskWaitHintKey("p"), std::nullopt);

    auto& chat = fixture.addCard("c1", AgentActivity::needsInput);
    chat.source = "claudechat";
    chat.openPrompts.push_back({.id = "claudechat-store:question:c1"});
    EXPECT_EQ(fixture.state->claudechatPermissionAnswerHintKey("c1"), "claudechat_permission_answer_hint");
    chat.source = "claude";
    EXPECT_EQ(fixture.state->claudechatPermissionAnswerHintKey("c1"), std::nullopt);

    auto& cloud = fixture.addCard("virare:cse_9", AgentActivity::needsInput);
    cloud.openPrompts.push_back(
        {.id = SessionSnapshot::legacyPromptId(PromptKind::permission, "virare:cse_9")});
    EXPECT_EQ(fixture.state->claudechatPermissionAnswerHintKey("virare:cse_9"),
              "claudechat_permission_answer_hint");
}

} // namespace
} // namespace vidav
