// The names channel on its own, over a small card store and a herdr channel that knows no socket: where a
// typed name is stored, which card shows it, and what a restored card takes back from the settings.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Card/CardNameChannel.h"
#include "Vidav/Herdr/HerdrChannel.h"

#include "SmallCardStore.h"
#include "TestClock.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The fixture stands for the terminal tab titles too, of which no card has one, for the census's carriers,
/// which carry nothing, and for the app cards, whose keys are the chat cards' ids.
struct LoneNames : TerminalTabTitles, SessionCarriers, AppCardKeyLookup {
    TestClock clock{TimePoint{} + hours(2)};
    ManualMainQueue mainQueue;
    InMemorySettingsBackend settings;
    test::SmallCardStore store;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<HerdrChannel> herdr;
    std::unique_ptr<CardNameChannel> names;
    std::set<std::string> desktopHosted;
    int saves = 0;
    ScriptedStateChores chores;
    std::vector<std::string> logged;

    std::optional<std::string> titleOf(const SessionSnapshot&) const override { return std::nullopt; }
    std::optional<std::string> appCardKey(const std::string& id) const override {
        const SessionSnapshot* card = store.card(id);
        if (card && card->source == "claudechat")
            return id;
        return std::nullopt;
    }
    std::set<std::string> carrierKeys(const std::string&) const override { return {}; }
    std::optional<std::string> liveCarrier(const std::set<std::string>&, const std::string&) const override {
        return std::nullopt;
    }

    LoneNames() {
        HerdrChannel::Links links;
        links.clock = clock.clock();
        links.mainQueue = &mainQueue;
        links.settings = &settings;
        links.alive = alive;
        links.subscribers = [](HerdrWitnessSubscriber::Options) { return nullptr; };
        links.clients = [](const std::string&, double) { return nullptr; };
        links.socketPath = [](const HerdrChannel::Environments&) { return std::nullopt; };
        links.carriers = this;
        links.desktopHosted = [this](const SessionSnapshot& card) { return hosted(card); };
        links.reconcileStoredNames = &CardNameChannel::reconcileStoredNames;
        links.refreshJoins = [] {};
        links.tabTitles = this;
        herdr = std::make_unique<HerdrChannel>(store, std::move(links));

        CardNameChannel::Links own;
        own.clock = clock.clock();
        own.mainQueue = &mainQueue;
        own.alive = alive;
        own.settings = &settings;
        own.herdr = herdr.get();
        own.herdrClients = [](const std::string&, double) { return nullptr; };
        own.appCards = this;
        own.codexAppThread = [](const std::string&, const SessionSnapshot&) { return std::nullopt; };
        own.desktopHosted = [this](const SessionSnapshot& card) { return hosted(card); };
        own.chores = &chores;
        chores.onSave = [this] { ++saves; };
        chores.onLog = [this](std::string_view, std::string_view line) { logged.emplace_back(line); };
        names = std::make_unique<CardNameChannel>(store, std::move(own));
        herdr->bind(*names);
    }

    bool hosted(const SessionSnapshot& card) const { return desktopHosted.contains(card.cwd.value_or("")); }

    void addCard(const std::string& key, std::string source, std::string cwd,
                 std::map<std::string, std::string> environment = {}) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.source = std::move(source);
        card.cwd = std::move(cwd);
        card.capturedEnvironment = std::move(environment);
        store.sessions.emplace(key, std::move(card));
        clock.advance(seconds(1));
    }

    std::optional<std::string> shownName(const std::string& key) const {
        return store.sessions.at(key).userDisplayName;
    }
    std::set<std::string> storedKeys() {
        std::set<std::string> keys;
        for (const auto& [key, record] : SessionNameStore::all(settings))
            keys.insert(key);
        return keys;
    }
};

TEST(CardNameChannel, ATypedNameIsStoredUnderTheCardsKeyShownOnceAndClearedByAnEmptyOne) {
    LoneNames lone;
    lone.addCard("s1", "claude", "/w/api", {{"HERDR_PANE_ID", "p7"}});
    lone.addCard("s2", "claude", "/w/web");

    lone.names->commitRename("s1", "  API work\n", lone.settings);
    EXPECT_EQ(lone.shownName("s1"), "API work") << "trimmed";
    EXPECT_EQ(lone.storedKeys(), std::set<std::string>{"pane:p7"}) << "a card in a herdr pane is named by it";
    EXPECT_EQ(lone.store.writes, 1);
    EXPECT_EQ(lone.saves, 1);
    EXPECT_EQ(lone.logged, std::vector<std::string>{}) << "no tab of its own to rename";

    // The same name again writes nothing; a name equal to the card's title is not stored at all.
    lone.names->commitRename("s1", "API work", lone.settings);
    EXPECT_EQ(lone.store.writes, 1);
    const std::string title = lone.store.sessions.at("s2").resolvedCardTitle(std::nullopt).title;
    lone.names->commitRename("s2", title, lone.settings);
    EXPECT_EQ(lone.storedKeys(), std::set<std::string>{"pane:p7"});
    EXPECT_FALSE(lone.shownName("s2"));

    lone.names->commitRename("s1", "   ", lone.settings);
    EXPECT_FALSE(lone.shownName("s1"));
    EXPECT_TRUE(lone.storedKeys().empty());
    EXPECT_EQ(lone.saves, 2);

    // A card the store does not hold has no key and takes no name.
    lone.names->commitRename("gone", "Ghost", lone.settings);
    EXPECT_TRUE(lone.storedKeys().empty());
}

TEST(CardNameChannel, KeysFollowWhereTheCardReallySits) {
    LoneNames lone;
    lone.desktopHosted = {"/w/chat"};
    lone.addCard("paned", "codex", "/w/api", {{"HERDR_PANE_ID", "p1"}});
    lone.addCard("blank-pane", "claude", "/w/x", {{"HERDR_PANE_ID", ""}});
    lone.addCard("hosted", "claude", "/w/chat", {{"HERDR_PANE_ID", "p2"}});
    lone.addCard("claudechat:c1", "claudechat", "/w/c");

    EXPECT_EQ(lone.names->nameKey("paned"), "pane:p1");
    EXPECT_EQ(lone.names->nameKey("blank-pane"), "claude|/w/x") << "an empty pane id is no pane";
    EXPECT_EQ(lone.names->nameKey("hosted"), "claude|/w/chat") << "the chat app's inherited pane is not its";
    EXPECT_EQ(lone.names->nameKey("claudechat:c1"), "claudechat:c1") << "an app card's own key";
    EXPECT_FALSE(lone.names->nameKey("unknown"));
}

TEST(CardNameChannel, RestoredCardsTakeTheirStoredNamesInOneWrite) {
    LoneNames lone;
    lone.addCard("s1", "claude", "/w/api");
    lone.addCard("s2", "codex", "/w/web");
    lone.names->commitRename("s1", "API", lone.settings);
    lone.names->commitRename("s2", "Web", lone.settings);
    // As after a restart: the cards come back without their names.
    lone.store.sessions.at("s1").userDisplayName.reset();
    lone.store.sessions.at("s2").userDisplayName.reset();
    const int writesBefore = lone.store.writes;

    lone.names->applyStoredNames({"s1", "s2", "not-a-card"});
    EXPECT_EQ(lone.shownName("s1"), "API");
    EXPECT_EQ(lone.shownName("s2"), "Web");
    EXPECT_EQ(lone.store.writes, writesBefore + 1);

    lone.names->applyStoredNames({"s1", "s2"});
    EXPECT_EQ(lone.store.writes, writesBefore + 1) << "names already shown write nothing";
}

} // namespace
} // namespace vidav::testing
