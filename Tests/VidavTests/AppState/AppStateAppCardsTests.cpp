// Cards hosted by desktop apps on the real state: their keys for names and panel order, the name migration
// over the real name store, the grace after a restore, the hosting app's identifier, the completions their
// turn ends earn and the automatic opening for their asks. Also the one rule of "hosted by the desktop chat
// app" that names, herdr and the jump route share.
#include "AppStateTestSupport.h"
#include "Vidav/Card/CardNameChannel.h"

#include "Vidav/Claudechat/AppCardKeys.h"
#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AppStateFixture;

/// The settings the name migration reads and writes, counting every write.
struct AppCardCountingSettings final : SettingsBackend {
    InMemorySettingsBackend stored;
    int writes = 0;
    std::optional<JSONValue> storedValue(const std::string& key) const override {
        return stored.storedValue(key);
    }
    void setValue(const std::string& key, JSONValue value) override {
        ++writes;
        stored.setValue(key, std::move(value));
    }
    void removeValue(const std::string& key) override {
        ++writes;
        stored.removeValue(key);
    }
};

/// One card of a given kind, added bare (no terminal) so that only what the row sets counts.
SessionSnapshot& bareAppCard(AppStateFixture& fixture, const std::string& id, const std::string& source,
                             AgentActivity status = AgentActivity::idle) {
    SessionSnapshot& card = fixture.addCard(id, status);
    card.termApp.reset();
    card.source = source;
    return card;
}

/// A thread of the Codex desktop app in its native mode.
SessionSnapshot& nativeCodexCard(AppStateFixture& fixture, const std::string& id,
                                 std::optional<std::string> providerId) {
    SessionSnapshot& card = bareAppCard(fixture, id, "codex");
    card.termBundleId = "com.openai.codex";
    card.providerSessionId = std::move(providerId);
    card.cwd = "/work/app";
    return card;
}

TEST(AppStateAppCardsTest, KeysAndPanelOrderEntriesByKindOfCard) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const std::string worktree = VidavHome::current().standardizedPath + "/Documents/Codex/fix-1";
    struct Row {
        std::string id;
        std::string source;
        std::optional<std::string> bundle;
        std::optional<std::string> provider;
        std::string cwd;
        std::optional<std::string> key;
        std::optional<std::string> thread;
    };
    const std::vector<Row> rows = {
        {"codexapp:", "codex", {}, {}, "/work/app", {}, {}},
        {"codexapp:T1", "codex", {}, {}, "/work/app", "codexapp:T1", "T1"},
        {"H", "codex", "com.openai.codex", "T", "/work/app", "codexapp:T", "T"},
        {"H2", "codex", "com.openai.codex", "", "/work/app", "codexapp:H2", "H2"},
        {"W", "codex", {}, "TW", worktree, "codexapp:TW", "TW"},
        {"cli", "codex", {}, "TC", "/work/app", {}, {}},
        // A Codex thread id on another agent's card means nothing.
        {"other", "claude", "com.openai.codex", "T9", "/work/app", {}, {}},
        {"claudechat:c1", "claudechat", {}, {}, "", "claudechat:c1", {}},
        {"virare:s1", "virare", {}, {}, "", "virare:s1", {}},
    };
    for (const Row& row : rows) {
        SessionSnapshot& card = bareAppCard(fixture, row.id, row.source);
        card.termBundleId = row.bundle;
        card.providerSessionId = row.provider;
        card.cwd = row.cwd;
        const SessionSnapshot& stored = state.cards().at(row.id);
        EXPECT_EQ(AppCardKeys::appCardKey(row.id, stored), row.key) << row.id;
        EXPECT_EQ(state.appCards().appCardKey(row.id), row.key) << row.id;
        EXPECT_EQ(AppCardKeys::codexAppThreadId(row.id, stored), row.thread) << row.id;
    }
    EXPECT_EQ(state.appCards().appCardKey("missing"), std::nullopt);
}

TEST(AppStateAppCardsTest, NamesFollowAppCardsToTheirKeysAndNothingIsWrittenWithoutNames) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    AppCardCountingSettings defaults;
    nativeCodexCard(fixture, "H", "T");
    bareAppCard(fixture, "claudechat:c1", "claudechat");
    fixture.addCard("terminal").cwd = "/work/app";

    EXPECT_TRUE(state.cardNames().namesMigratingAppCards(defaults).empty());
    EXPECT_EQ(defaults.writes, 0) << "no stored names: nothing to move, nothing written";

    const TimePoint named = fixture.clock.now() - 1h;
    SessionNameStore::write({{"session:H", {"Release", std::nullopt, std::nullopt, named, "H"}},
                             {"codex|/work/app", {"Seat name", std::nullopt, std::nullopt, named, "T"}},
                             {"claude|/work/app", {"Terminal name", std::nullopt, std::nullopt, named, "x"}}},
                            defaults);
    defaults.writes = 0;
    const auto moved = state.cardNames().namesMigratingAppCards(defaults);
    EXPECT_EQ(defaults.writes, 1);
    ASSERT_TRUE(moved.contains("codexapp:T"));
    EXPECT_FALSE(moved.contains("session:H"));
    EXPECT_FALSE(moved.contains("codex|/work/app")) << "the seat's record of the bare thread id moves too";
    EXPECT_EQ(moved.at("claude|/work/app").name, "Terminal name") << "a terminal card's seat stays";
    EXPECT_EQ(SessionNameStore::all(defaults), moved);
    EXPECT_EQ(state.cardNames().nameKey("H"), "codexapp:T");

    // Once moved there is nothing left to move: the migration runs again without writing.
    EXPECT_EQ(state.cardNames().namesMigratingAppCards(defaults), moved);
    EXPECT_EQ(defaults.writes, 1);
}

TEST(AppStateAppCardsTest, TheRestoreGraceHoldsForJustUnderTheWindowAndOnlyForChatAndVirareCards) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    bareAppCard(fixture, "claudechat:c1", "claudechat");
    bareAppCard(fixture, "virare:vm", "virare");
    nativeCodexCard(fixture, "H", "T");
    const TimePoint restored = fixture.clock.now();
    for (const char* id : {"claudechat:c1", "virare:vm", "H", "missing"})
        state.appCards().noteRestored(id, restored);
    EXPECT_EQ(state.appCards().restoredAt(), (std::map<std::string, TimePoint>{{"claudechat:c1", restored}}));

    const Duration window = AppCardKeys::desktopWindow;
    EXPECT_TRUE(state.appCards().restoreGraceHolds("claudechat:c1", restored + 1799900ms, window));
    EXPECT_FALSE(state.appCards().restoreGraceHolds("claudechat:c1", restored + 1800s, window));
    EXPECT_FALSE(state.appCards().restoreGraceHolds("virare:vm", restored, window)) << "never restored";

    state.removeSession("claudechat:c1", StatusRemovalReason::sessionEnded);
    EXPECT_TRUE(state.appCards().restoredAt().empty()) << "the entry goes with its card";
}

TEST(AppStateAppCardsTest, OnlyChatAndVirareCardsWithoutATerminalNameTheirHostApp) {
    AppStateFixture fixture;
    struct Row {
        std::string source;
        std::optional<std::string> termApp;
        std::optional<std::string> termBundleId;
        std::optional<std::string> host;
    };
    const std::string chatApp = "com.anthropic.claudefordesktop";
    const std::vector<Row> rows = {
        {"claudechat", {}, {}, chatApp},
        {"virare", {}, "", chatApp},
        {"claudechat", "Terminal", {}, {}},
        {"virare", {}, "com.example.term", {}},
        {"claude", {}, {}, {}},
        {"codex", {}, {}, {}},
    };
    for (const Row& row : rows) {
        SessionSnapshot card(std::nullopt, fixture.clock.clock());
        card.source = row.source;
        card.termApp = row.termApp;
        card.termBundleId = row.termBundleId;
        EXPECT_EQ(AppCardKeys::desktopHostBundleId(card), row.host)
            << row.source << " " << row.termApp.value_or("-") << " " << row.termBundleId.value_or("-");
    }
}

TEST(AppStateAppCardsTest, AnAppTurnEndEarnsACompletionOnlyWhenItFlaresADrawnCard) {
    struct Row {
        std::string name;
        AgentActivity before;
        bool suppressed;
        bool hidden;
        bool completes;
    };
    const std::vector<Row> rows = {
        {"working to flare", AgentActivity::working, false, false, true},
        {"flare to flare", AgentActivity::finishedFlare, false, false, false},
        {"flare suppressed", AgentActivity::working, true, false, false},
        {"hidden card", AgentActivity::working, false, true, false},
    };
    for (const Row& row : rows) {
        AppStateFixture fixture;
        AppState& state = *fixture.state;
        bareAppCard(fixture, "claudechat:c1", "claudechat", AgentActivity::finishedFlare).flareSuppressed =
            row.suppressed;
        if (row.hidden)
            fixture.visibility->hidden = {"claudechat:c1"};
        state.appCards().noteTurnEnded("claudechat:c1", row.before);
        EXPECT_EQ(state.surface() == ZidizeSurface::completionCard("claudechat:c1"), row.completes)
            << row.name;
    }
    AppStateFixture fixture;
    fixture.state->appCards().noteTurnEnded("gone", AgentActivity::working);
    EXPECT_EQ(fixture.state->surface(), ZidizeSurface::collapsed());
}

TEST(AppStateAppCardsTest, AnAppAskNeverReplacesAPromptCardAndOpensTheListOverACompletion) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    bareAppCard(fixture, "claudechat:c1", "claudechat", AgentActivity::needsInput);
    fixture.addCard("q", AgentActivity::needsInput);
    fixture.addCard("a", AgentActivity::finishedFlare);
    fixture.addCard("b", AgentActivity::finishedFlare);
    const auto never = [](const SessionSnapshot&) { return false; };

    state.setSurface(ZidizeSurface::questionCard("q"));
    state.setActiveSessionId("q");
    state.appCards().autoOpenForAsk("claudechat:c1", PromptKind::permission, never);
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("q"));
    EXPECT_EQ(state.activeSessionId(), "q");

    state.setSurface(ZidizeSurface::collapsed());
    state.completions().enqueueCompletion("a");
    state.completions().enqueueCompletion("b");
    ASSERT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
    ASSERT_EQ(state.completions().completionQueue(), std::vector<std::string>{"b"});
    state.appCards().autoOpenForAsk("claudechat:c1", PromptKind::question, never);
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::open);
    EXPECT_EQ(state.activeSessionId(), "claudechat:c1");
    EXPECT_TRUE(state.completions().completionQueue().empty());

    // A card that does not wait, or a question with "autoOpenOnQuestion" off, opens nothing; the latter still
    // becomes the active card.
    state.setSurface(ZidizeSurface::collapsed());
    state.appCards().autoOpenForAsk("a", PromptKind::permission, never);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    fixture.settings.setValue("autoOpenOnQuestion", false);
    state.appCards().autoOpenForAsk("claudechat:c1", PromptKind::question, never);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    EXPECT_EQ(state.activeSessionId(), "claudechat:c1");
}

TEST(AppStateAppCardsTest, OneRuleDecidesHostedByTheDesktopChatAppForNamesAndHerdr) {
    struct Row {
        std::string name;
        bool hosted;
        std::function<void(SessionSnapshot&)> shape;
    };
    const std::string chatApp(TerminalActivator::claudeDesktopBundleId);
    const std::vector<Row> rows = {
        {"census-only with a desktop host", true,
         [](SessionSnapshot& card) {
             card.claudeAgentListOnly = true;
             card.claudeAgentListDesktopHost = ClaudeAgentList::DesktopHost{4242, {}};
         }},
        {"census-only in the background", false,
         [](SessionSnapshot& card) {
             card.claudeAgentListOnly = true;
             card.claudeAgentListBackground = true;
             card.claudeAgentListDesktopHost = ClaudeAgentList::DesktopHost{4242, {}};
         }},
        // The census's host fact alone no longer makes a card with hooks desktop-hosted.
        {"hooked card with the census's host fact", false,
         [](SessionSnapshot& card) {
             card.claudeAgentListDesktopHost = ClaudeAgentList::DesktopHost{4242, {}};
         }},
        {"desktop entry point in the chat app", true,
         [chatApp](SessionSnapshot& card) {
             card.entrypoint = "claude-desktop";
             card.termBundleId = chatApp;
         }},
        {"desktop entry point with a terminal", false,
         [chatApp](SessionSnapshot& card) {
             card.entrypoint = "claude-desktop";
             card.termBundleId = chatApp;
             card.ttyPath = "/dev/pts/4";
         }},
        {"terminal card", false, [](SessionSnapshot& card) { card.termApp = "kitty"; }},
    };
    for (const std::string pane : {"p7", ""}) {
        for (const Row& row : rows) {
            AppStateFixture fixture;
            AppState& state = *fixture.state;
            SessionSnapshot& card = bareAppCard(fixture, "s", "claude");
            card.cwd = "/work/app";
            card.capturedEnvironment["HERDR_PANE_ID"] = pane;
            row.shape(card);
            EXPECT_EQ(TerminalActivator::isClaudeDesktopHostedCard(state.cards().at("s")), row.hosted)
                << row.name;
            EXPECT_EQ(state.herdr().isClaudeDesktopHostedCard("s"), row.hosted) << row.name;
            const std::string seat = row.hosted || pane.empty() ? "claude|/work/app" : "pane:" + pane;
            EXPECT_EQ(state.cardNames().nameKey("s"), seat) << row.name << " pane=" << pane;
        }
    }
}

} // namespace
} // namespace vidav
