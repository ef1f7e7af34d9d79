// The hidden-folder, automated-run and returning-session rows over the real application state, its cards
// made by hook events through the status driver: each row counts only its own rule, never a pinned, waiting,
// parked or limit-stalled card; the pattern editor adds, refuses and removes as the stored text needs;
// without application state the rows read their none texts.
#include "Vidav/SettingsUI/SessionVisibilityRows.h"

#include "../AppState/AppStateTestSupport.h"
#include "Vidav/AppState/AppStateSettingsCards.h"
#include "Vidav/L10n/L10n.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

struct SessionVisibilityRowsTest : ::testing::Test {
    SessionVisibilityRowsTest() {
        fixture.settings.registerDefaults(JSONValue{
            {"returnWindowHours", 168}, {"showHeadlessRuns", false}, {"hiddenSessionCwdPatterns", ""}});
    }
    /// A card started by its agent's hook in `cwd`.
    SessionSnapshot& start(const std::string& id, const std::string& cwd) {
        state.handleEvent(testing::parseHookEvent(JSONValue{
            {"hook_event_name", "SessionStart"}, {"session_id", id}, {"cwd", cwd}, {"source", "startup"}}));
        state.handleEvent(testing::parseHookEvent(
            JSONValue{{"hook_event_name", "UserPromptSubmit"}, {"session_id", id}, {"prompt", "go"}}));
        EXPECT_TRUE(state.cards().contains(id)) << id;
        return state.sessions().at(id);
    }
    void update(const std::string& id, const std::function<void(SessionSnapshot&)>& change) {
        state.updateSessions([&](SessionMap& cards) { change(cards.at(id)); });
    }
    /// A card that came back long after anyone touched it, and a headless one, both in `folder`.
    void startFour(const std::string& folder, const std::string& prefix) {
        start(prefix + "plain", folder + "/plain");
        start(prefix + "headless", folder + "/headless");
        update(prefix + "headless", [](SessionSnapshot& card) { card.entrypoint = "sdk-cli"; });
        start(prefix + "returned", folder + "/returned");
        update(prefix + "returned", [&](SessionSnapshot& card) {
            card.lastRealInteractionAt = fixture.clock.now() - 30 * 24h;
            card.reappearedAt = fixture.clock.now();
        });
    }

    testing::AppStateFixture fixture;
    AppState& state = *fixture.state;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    SessionVisibilityRows rows{l10n, fixture.settings, settingsSessionCards(state)};
};

TEST_F(SessionVisibilityRowsTest, EachRowCountsItsOwnRuleAndNeverTheExemptCards) {
    startFour("/work/secret", "");
    // The exempt ones, each also headless, returned and in the folder.
    for (const char* id : {"pinned", "waiting", "parked", "stalled"}) {
        start(id, std::string("/work/secret/") + id);
        update(id, [&](SessionSnapshot& card) {
            card.entrypoint = "sdk-py";
            card.lastRealInteractionAt = fixture.clock.now() - 30 * 24h;
            card.reappearedAt = fixture.clock.now();
        });
    }
    state.setPanelPins(PanelPins{{}, {*state.pinKey("pinned")}});
    state.handleEvent(testing::parseHookEvent(JSONValue{{"hook_event_name", "Notification"},
                                                        {"session_id", "waiting"},
                                                        {"notification_type", "idle_prompt"},
                                                        {"message", "Claude needs your input"}}));
    update("waiting", [](SessionSnapshot& card) { card.status = AgentActivity::needsInput; });
    state.panel().parkSession("parked");
    update("stalled", [&](SessionSnapshot& card) {
        card.limitStall = LimitStall{"You've hit your limit", std::nullopt, fixture.clock.now()};
    });
    ASSERT_EQ(state.cards().size(), 7u);

    EXPECT_EQ(rows.headlessHidden(), 1u);
    EXPECT_EQ(rows.headlessStatus(), "1 hidden now");
    EXPECT_EQ(rows.returningHidden(), 1u);
    EXPECT_EQ(rows.returningStatus(), "1 hidden now");
    EXPECT_TRUE(rows.patternRows().empty());

    fixture.settings.setValue("hiddenSessionCwdPatterns", JSONValue(" secret ,plain,\tnowhere"));
    EXPECT_EQ(rows.patternRows(),
              (std::vector<SessionVisibilityRows::PatternRow>{{"secret", 3}, {"plain", 1}, {"nowhere", 0}}));
    EXPECT_EQ(rows.matchesText(rows.patternRows()[2]), "0 hidden");
    EXPECT_EQ(rows.headlessHidden(), 1u) << "patterns leave the other rows' counts alone";

    rows.setShowHeadlessRuns(true);
    EXPECT_EQ(rows.headlessStatus(), "Nothing hidden now");
    EXPECT_EQ(fixture.settings.boolean("showHeadlessRuns"), true);
    rows.chooseReturnWindow(0);
    EXPECT_EQ(rows.returnWindowIndex(), 5);
    EXPECT_EQ(rows.returningStatus(), "Nothing hidden now");
    rows.chooseReturnWindow(720);
    EXPECT_EQ(rows.returningStatus(), "Nothing hidden now") << "30 days ago lies within a month";
    rows.chooseReturnWindow(24);
    EXPECT_EQ(rows.returningHidden(), 1u);

    // The counts follow the live cards: the pin taken away, that card counts everywhere.
    state.setPanelPins(PanelPins{});
    rows.setShowHeadlessRuns(false);
    EXPECT_EQ(rows.headlessHidden(), 2u);
    EXPECT_EQ(rows.returningHidden(), 2u);
    EXPECT_EQ(rows.patternRows()[0].hidden, 4u);
}

TEST_F(SessionVisibilityRowsTest, AddTrimsAppendsAndRefusesBlanksAndExactDuplicates) {
    start("a", "/src/alpha");
    EXPECT_FALSE(rows.canAdd());
    EXPECT_FALSE(rows.add());
    rows.setDraft(" \t ");
    EXPECT_FALSE(rows.canAdd());
    EXPECT_FALSE(rows.add());
    EXPECT_EQ(fixture.settings.storedValue("hiddenSessionCwdPatterns"), std::nullopt);

    rows.setDraft("  alpha\t");
    ASSERT_TRUE(rows.add());
    EXPECT_EQ(rows.draft(), "");
    EXPECT_EQ(rows.patternsText(), "alpha");
    rows.setDraft("beta");
    ASSERT_TRUE(rows.add());
    rows.setDraft(" gamma");
    ASSERT_TRUE(rows.add());
    EXPECT_EQ(rows.patternsText(), "alpha,beta,gamma");

    // The same pattern again changes nothing and stays in the field; another case is another pattern.
    rows.setDraft(" beta ");
    EXPECT_FALSE(rows.add());
    EXPECT_EQ(rows.draft(), " beta ");
    EXPECT_EQ(rows.patternsText(), "alpha,beta,gamma");
    rows.setDraft("Beta");
    EXPECT_TRUE(rows.add());

    // A draft with a comma goes in whole and reads back as two patterns.
    rows.setDraft("x,y");
    EXPECT_TRUE(rows.add());
    EXPECT_EQ(rows.patternsText(), "alpha,beta,gamma,Beta,x,y");
    EXPECT_EQ(rows.patternRows().size(), 6u);
    EXPECT_EQ(rows.patternRows()[0].hidden, 1u);
}

TEST_F(SessionVisibilityRowsTest, RemoveDropsEveryCopyAndWritesTheRestWithoutBlanks) {
    fixture.settings.setValue("hiddenSessionCwdPatterns", JSONValue("tmp, build,tmp,, cache ,tmp"));
    ASSERT_EQ(rows.patternRows().size(), 5u) << "duplicates of a hand-written text stay";
    rows.remove("tmp");
    EXPECT_EQ(rows.patternsText(), "build,cache");
    rows.remove("nothing");
    EXPECT_EQ(rows.patternsText(), "build,cache");
    rows.remove("build");
    rows.remove("cache");
    EXPECT_EQ(rows.patternsText(), "");
    EXPECT_TRUE(rows.patternRows().empty());
}

TEST(SessionVisibilityRowsWithoutStateTest, ReadsTheNoneTextsAndZero) {
    InMemorySettingsBackend settings;
    settings.setValue("hiddenSessionCwdPatterns", JSONValue("a,b"));
    settings.setValue("returnWindowHours", JSONValue(24));
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    SessionVisibilityRows rows(l10n, settings, {});
    EXPECT_EQ(rows.returningStatus(), "Nothing hidden now");
    EXPECT_EQ(rows.headlessStatus(), "Nothing hidden now");
    ASSERT_EQ(rows.patternRows().size(), 2u);
    EXPECT_EQ(rows.matchesText(rows.patternRows()[0]), "0 hidden");
    rows.setDraft("c");
    EXPECT_TRUE(rows.add());
    EXPECT_EQ(rows.patternsText(), "a,b,c");
}

} // namespace
} // namespace vidav
