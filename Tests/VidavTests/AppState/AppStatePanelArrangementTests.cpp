// The keys a card is pinned, homed and ordered by, and the stores a card drop writes.
#include "AppStateTestSupport.h"

#include "ZovirOrez/SessionList/PanelCardHomeStore.h"
#include "ZovirOrez/SessionList/PanelCardOrderStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::AppStateFixture;

/// The settings a drop writes, with every write recorded by key.
struct CountingSettings final : SettingsBackend {
    InMemorySettingsBackend stored;
    std::vector<std::string> writes;
    std::optional<JSONValue> storedValue(const std::string& key) const override {
        return stored.storedValue(key);
    }
    void setValue(const std::string& key, JSONValue value) override {
        writes.push_back(key);
        stored.setValue(key, std::move(value));
    }
    void removeValue(const std::string& key) override {
        writes.push_back(key);
        stored.removeValue(key);
    }
};

class AppStatePanelArrangementTests : public ::testing::Test {
protected:
    SessionSnapshot& card(const std::string& id, const std::string& cwd,
                          AgentActivity status = AgentActivity::idle) {
        auto& added = fixture.addCard(id, status);
        added.cwd = cwd;
        return added;
    }

    AppStateFixture fixture;
    CountingSettings defaults;
};

TEST_F(AppStatePanelArrangementTests, PinKeysFollowTheSourceThePaneAndTheFolder) {
    AppState& state = *fixture.state;
    card("folder", "/work/app");
    card("pane1", "/work/one");
    card("pane2", "/work/two");
    card("chat", "/work/chat").source = "claudechat";
    card("virare", "").source = "virare";
    // A thread of the Codex desktop app, known under its hook session id.
    SessionSnapshot& thread = card("thread-9", "/work/codex");
    thread.source = "codex";
    thread.termApp.reset();
    thread.termBundleId = "com.openai.codex";
    thread.providerSessionId = "9-thread";
    card("blank", "/work/blank");
    state.setSessionPaneName("pane1", "  editor  ");
    state.setSessionPaneName("pane2", "editor");
    state.setSessionPaneName("blank", "   ");

    EXPECT_EQ(state.panelPinKeys(), (std::map<std::string, std::string>{
                                        {"blank", "claude|/work/blank"},
                                        {"chat", "chat"},
                                        {"folder", "claude|/work/app"},
                                        {"pane1", "editor"},
                                        {"pane2", "editor"},
                                        {"thread-9", "codexapp:9-thread"},
                                        {"virare", "virare"},
                                    }));
    EXPECT_EQ(state.pinKey("missing"), std::nullopt);
    // Chat and Virare cards are keyed by their own id; the Codex app card's place is kept under its thread.
    EXPECT_EQ(state.appCards().appCardKey("thread-9"), "codexapp:9-thread");
    EXPECT_EQ(state.appCards().appCardKey("chat"), "chat");
    EXPECT_EQ(state.appCards().appCardKey("virare"), "virare");

    // Pinning the pane pins both of its sessions.
    state.setPanelPins(PanelPins{{}, {"editor"}});
    EXPECT_EQ(state.pinnedSessionIds(), (std::set<std::string>{"pane1", "pane2"}));
    state.setPanelPins(PanelPins{});
    EXPECT_TRUE(state.pinnedSessionIds().empty());
}

TEST_F(AppStatePanelArrangementTests, ACrossGroupMoveSetsAHomeAndMovingBackReleasesIt) {
    AppState& state = *fixture.state;
    card("a", "/work/app");
    card("b", "/work/lib");
    const std::string natural = *state.naturalGroupLabel("a");
    const std::string other = *state.naturalGroupLabel("b");
    ASSERT_NE(natural, other);
    const std::string key = *state.pinKey("a");

    state.moveCard("a", key, natural, other, std::nullopt, {"b"}, defaults);
    EXPECT_EQ(state.panelCardHomes().home(key), other);
    EXPECT_EQ(state.panelCardOrder().byGroup,
              (std::map<std::string, std::vector<std::string>>{{other, {"a"}}}));
    EXPECT_EQ(PanelCardHomeStore::load(defaults), state.panelCardHomes());
    const auto groups = state.panelGroups({});
    ASSERT_EQ(groups.groups.size(), 1u);
    EXPECT_EQ(groups.groups.front().header, other);

    state.moveCard("a", key, other, natural, 0, {}, defaults);
    EXPECT_EQ(state.panelCardHomes(), PanelCardHomes::none());
    EXPECT_EQ(state.panelCardOrder().byGroup,
              (std::map<std::string, std::vector<std::string>>{{natural, {"a"}}}));
}

TEST_F(AppStatePanelArrangementTests, AMoveInsideAGroupChangesOnlyTheOrder) {
    AppState& state = *fixture.state;
    card("a", "/work/app");
    card("b", "/work/app");
    card("c", "/work/app");
    const std::string group = *state.naturalGroupLabel("a");
    state.moveCard("c", *state.pinKey("c"), group, group, 0, {"a", "b", "c"}, defaults);
    EXPECT_EQ(defaults.writes, (std::vector<std::string>{"panelCardOrder"}));
    EXPECT_EQ(state.panelCardOrder().byGroup.at(group), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(state.panelGroups({}).groups.front().ids, (std::vector<std::string>{"c", "a", "b"}));
    // A seat past the drawn cards puts the card last.
    state.moveCard("c", *state.pinKey("c"), group, group, 9, {"c", "a", "b"}, defaults);
    EXPECT_EQ(state.panelCardOrder().byGroup.at(group), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(AppStatePanelArrangementTests, AGroupKeepsItsLastFortyEightKeys) {
    AppState& state = *fixture.state;
    card("a", "/work/app");
    PanelCardOrder full;
    for (int index = 0; index < 48; ++index)
        full.byGroup["Elsewhere"].push_back("old" + std::to_string(index));
    JSONValue document = JSONValue::object();
    document["Elsewhere"] = full.byGroup["Elsewhere"];
    defaults.stored.setValue("panelCardOrder", document.dump());
    state.moveCard("a", *state.pinKey("a"), *state.naturalGroupLabel("a"), "Elsewhere", std::nullopt, {},
                   defaults);
    const auto& keys = state.panelCardOrder().byGroup.at("Elsewhere");
    ASSERT_EQ(keys.size(), 48u);
    EXPECT_EQ(keys.front(), "old1");
    EXPECT_EQ(keys.back(), "a");
}

TEST_F(AppStatePanelArrangementTests, ReleasingAHomeWritesOnlyWhenThereIsOne) {
    AppState& state = *fixture.state;
    card("a", "/work/app");
    state.releaseCardHome("a", defaults);
    state.releaseCardHome("missing", defaults);
    EXPECT_TRUE(defaults.writes.empty());

    const std::string natural = *state.naturalGroupLabel("a");
    state.moveCard("a", *state.pinKey("a"), natural, "Elsewhere", std::nullopt, {}, defaults);
    state.releaseCardHome("a", defaults);
    EXPECT_EQ(state.panelCardHomes(), PanelCardHomes::none());
    EXPECT_EQ(state.panelCardOrder(), PanelCardOrder::none());
    EXPECT_EQ(PanelCardOrderStore::load(defaults), PanelCardOrder::none());
}

TEST_F(AppStatePanelArrangementTests, AnArchivedOrHiddenCardHasNoNaturalGroupAndAnyMoveHomesIt) {
    AppState& state = *fixture.state;
    card("archived", "/work/app").archived = true;
    card("waiting", "/work/app", AgentActivity::needsInput).archived = true;
    card("hidden", "/work/app");
    card("shown", "/work/app");
    fixture.visibility->hidden = {"hidden"};
    EXPECT_EQ(state.naturalGroupLabel("archived"), std::nullopt);
    EXPECT_EQ(state.naturalGroupLabel("hidden"), std::nullopt);
    // An archived card that waits is still drawn, in the needs-you list, which holds no group.
    EXPECT_EQ(state.panelGroups(state.hiddenSessionIds()).pinned, (std::vector<std::string>{"waiting"}));
    EXPECT_EQ(state.naturalGroupLabel("waiting"), std::nullopt);
    const std::string natural = *state.naturalGroupLabel("shown");
    state.moveCard("archived", *state.pinKey("archived"), "Elsewhere", natural, std::nullopt, {}, defaults);
    EXPECT_EQ(state.panelCardHomes().home("claude|/work/app"), natural);
}

TEST_F(AppStatePanelArrangementTests, TheStoresAreLoadedAtConstructionAndTellObserversOnlyOfChanges) {
    fixture.settings.setValue("panelCardHomes", R"({"claude|/work/app":"Elsewhere"})");
    fixture.settings.setValue("pinnedSessions", R"(["claude|/work/app"])");
    AppState state(fixture.clock.clock(), fixture.queue, fixture.settings);
    EXPECT_EQ(state.panelCardHomes().home("claude|/work/app"), "Elsewhere");
    EXPECT_EQ(state.panelPins().pinnedSessions, (std::vector<std::string>{"claude|/work/app"}));

    std::vector<AppStateField> told;
    state.addObserver([&](AppStateField field) { told.push_back(field); });
    state.setPanelPins(state.panelPins());
    state.moveCard("x", "key", "A", "A", std::nullopt, {}, fixture.settings);
    fixture.queue.runPending();
    EXPECT_EQ(told, (std::vector<AppStateField>{AppStateField::panelCardOrder}));
}

/// The groups and the summary folded afresh from every card, as if nothing had been kept from earlier calls.
PanelGroups panelGroupsFoldedAfresh(AppState& state, const std::set<std::string>& hidden) {
    SessionMap candidates;
    std::map<std::string, std::string> orderKeys;
    for (const auto& [id, card] : state.cards()) {
        if ((!card.archived || card.status == AgentActivity::needsInput) && !hidden.contains(id))
            candidates.emplace(id, card);
        if (auto key = state.appCards().appCardKey(id); key && *key != id)
            orderKeys.emplace(id, std::move(*key));
    }
    return PanelGrouping::derivePanelGroups({candidates,
                                             state.panel().sessionWorkspaceLabels(),
                                             state.panelPins(),
                                             state.panelPinKeys(),
                                             {},
                                             state.panelGroupOrder(),
                                             state.panelCardOrder(),
                                             state.panelCardHomes(),
                                             orderKeys});
}

TEST_F(AppStatePanelArrangementTests, KeptGroupsAndSummaryEqualAFreshFoldAfterEveryChange) {
    AppState& state = *fixture.state;
    const auto edit = [&](const std::string& id, const std::function<void(SessionSnapshot&)>& change) {
        state.updateSessions([&](SessionMap& sessions) { change(sessions.at(id)); });
    };
    struct Step {
        std::string name;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"add three cards in two folders",
         [&] {
             card("a", "/work/app");
             card("b", "/work/app", AgentActivity::working);
             card("c", "/work/site");
         }},
        {"a tool starts on one card", [&] { edit("b", [](auto& c) { c.currentTool = "Bash"; }); }},
        {"a card moves to another folder", [&] { edit("a", [](auto& c) { c.cwd = "/work/site"; }); }},
        {"a card is edited in place, outside any setter",
         [&] { state.sessions().at("c").cwd = "/work/elsewhere"; }},
        {"a pane gets a name", [&] { state.setSessionPaneName("b", "builder"); }},
        {"a workspace label regroups a card", [&] { state.setSessionWorkspaceLabel("c", "Docs"); }},
        {"a card is pinned",
         [&] {
             state.setPanelPins({{}, {*state.pinKey("a")}});
         }},
        {"the groups are reordered",
         [&] { state.setPanelGroupOrder(PanelGroupOrder(std::vector<std::string>{"Docs"})); }},
        {"a card drop homes a card",
         [&] { state.moveCard("b", *state.pinKey("b"), "x", "Docs", 0, {"c"}, defaults); }},
        {"a card is archived", [&] { edit("c", [](auto& c) { c.archived = true; }); }},
        {"an archived card needs input",
         [&] { edit("c", [](auto& c) { c.status = AgentActivity::needsInput; }); }},
        {"a card is hidden", [&] { fixture.visibility->hidden = {"b"}; }},
        {"a card is shown again", [&] { fixture.visibility->hidden = {}; }},
        {"a card is removed",
         [&] { state.updateSessions([](SessionMap& sessions) { sessions.erase("a"); }); }},
        {"a card comes back with the removed one's id",
         [&] { card("a", "/work/new", AgentActivity::working); }},
    };
    for (const auto& step : steps) {
        step.change();
        state.refreshDerivedState(fixture.clock.now());
        fixture.queue.runPending();
        const auto hidden = state.hiddenSessionIds();
        EXPECT_EQ(state.panelGroups(hidden), panelGroupsFoldedAfresh(state, hidden)) << step.name;
        SessionMap visible;
        for (const auto& [id, each] : state.cards())
            if (!hidden.contains(id))
                visible.emplace(id, each);
        const SessionSummary summary = deriveSessionSummary(visible);
        EXPECT_EQ(state.status(), summary.status) << step.name;
        EXPECT_EQ(state.primarySource(), summary.primarySource) << step.name;
        EXPECT_EQ(state.activeSessionCount(), summary.activeSessionCount) << step.name;
        EXPECT_EQ(state.totalSessionCount(), summary.totalSessionCount) << step.name;
    }
}

} // namespace
} // namespace vidav
