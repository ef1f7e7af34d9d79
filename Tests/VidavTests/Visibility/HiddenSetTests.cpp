// The application's one hidden set over its real visibility service: the archive over pins, parking and the
// resolution centre's rows, orphaned child tasks, and the two questions asked of the set.
#include "Vidav/Visibility/SessionVisibility.h"

#include "../AppState/AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

struct HiddenSetTest : ::testing::Test {
    testing::AppStateFixture fixture{
        [](AppStateServices& services) { services.visibility = std::make_shared<SessionVisibility>(); }};
    AppState& state = *fixture.state;

    /// The card asks and then is answered: the resolution centre keeps a row for it while it cools.
    void answer(const std::string& id) {
        state.updateSessions([&](SessionMap& cards) { cards.at(id).status = AgentActivity::needsInput; });
        state.resolution().observe(state.cards());
        state.updateSessions([&](SessionMap& cards) { cards.at(id).status = AgentActivity::idle; });
        state.resolution().observe(state.cards());
        ASSERT_TRUE(state.resolution().isCooling(id));
    }
};

TEST_F(HiddenSetTest, NoCardsHideNothingAndNothingIsDrawable) {
    EXPECT_TRUE(state.hiddenSessionIds().empty());
    EXPECT_EQ(state.firstDrawableSessionKey(), std::nullopt);
}

TEST_F(HiddenSetTest, TheFirstDrawableCardIsTheSmallestIdWhateverThePanelOrder) {
    fixture.addCard("b", AgentActivity::needsInput).cwd = "/p/b";
    fixture.addCard("a", AgentActivity::idle).cwd = "/p/a";
    fixture.addCard("0-archived", AgentActivity::idle).cwd = "/p/0";
    static_cast<void>(state.panel().archiveSession("0-archived"));
    // Waiting for the user puts "b" first on the panel; the first drawable key goes by id.
    ASSERT_EQ(state.panelGroups(state.hiddenSessionIds()).pinned, std::vector<std::string>{"b"});
    EXPECT_EQ(state.firstDrawableSessionKey(), "a");

    fixture.settings.setValue("hiddenSessionCwdPatterns", JSONValue("/p/a"));
    EXPECT_EQ(state.firstDrawableSessionKey(), "b");
    // Every card hidden once "b" no longer waits for the user: cards there are, but none is drawable.
    state.updateSessions([](SessionMap& cards) { cards.at("b").status = AgentActivity::idle; });
    fixture.settings.setValue("hiddenSessionCwdPatterns", JSONValue("/p/"));
    EXPECT_EQ(state.firstDrawableSessionKey(), std::nullopt);
}

TEST_F(HiddenSetTest, AnArchivedCardStaysHiddenPinnedParkedOrCoolingUntilItNeedsInput) {
    for (const char* id : {"pinned", "parked", "cooling"})
        fixture.addCard(id, AgentActivity::idle).cwd = std::string("/p/") + id;
    answer("cooling");
    state.setPanelPins(PanelPins{{}, {*state.pinKey("pinned")}});
    ASSERT_EQ(state.pinnedSessionIds(), std::set<std::string>{"pinned"});
    state.panel().parkSession("parked");
    for (const char* id : {"pinned", "parked", "cooling"})
        ASSERT_TRUE(state.panel().archiveSession(id)) << id;
    EXPECT_EQ(state.hiddenSessionIds(), (std::set<std::string>{"pinned", "parked", "cooling"}));

    state.updateSessions([](SessionMap& cards) { cards.at("parked").status = AgentActivity::needsInput; });
    EXPECT_EQ(state.hiddenSessionIds(), (std::set<std::string>{"pinned", "cooling"}));
}

TEST_F(HiddenSetTest, AResolutionRowKeepsAFilteredCardDrawnUntilTheRowEnds) {
    fixture.settings.setValue("hiddenSessionCwdPatterns", JSONValue("/secret"));
    fixture.addCard("asked", AgentActivity::idle).cwd = "/secret/a";
    fixture.addCard("quiet", AgentActivity::idle).cwd = "/secret/b";
    fixture.addCard("parked", AgentActivity::idle).cwd = "/secret/c";
    state.panel().parkSession("parked");
    answer("asked");
    EXPECT_EQ(state.hiddenSessionIds(), std::set<std::string>{"quiet"});

    fixture.queue.advance(ResolutionCenter::coolingLife);
    ASSERT_FALSE(state.resolution().isCooling("asked"));
    EXPECT_EQ(state.hiddenSessionIds(), (std::set<std::string>{"asked", "quiet"}));
}

TEST_F(HiddenSetTest, OrphanedChildTasksHideWhileChildrenFoldOrHide) {
    fixture.addCard("child", AgentActivity::idle).cwd = "/p/child";
    fixture.addCard("other", AgentActivity::idle).cwd = "/p/other";
    state.claudeChildren().markOrphan("child", "gone-parent");
    fixture.settings.setValue("showHeadlessRuns", JSONValue(true));
    fixture.settings.setValue("returnWindowHours", JSONValue(0));

    // Unset means merge.
    EXPECT_EQ(state.hiddenSessionIds(), std::set<std::string>{"child"});
    fixture.settings.setValue("pluginSessionMode", JSONValue("hide"));
    EXPECT_EQ(state.hiddenSessionIds(), std::set<std::string>{"child"});
    fixture.settings.setValue("pluginSessionMode", JSONValue("separate"));
    EXPECT_TRUE(state.hiddenSessionIds().empty());
    fixture.settings.setValue("pluginSessionMode", JSONValue("merge"));
    state.setPanelPins(PanelPins{{}, {*state.pinKey("child")}});
    EXPECT_TRUE(state.hiddenSessionIds().empty()) << "a pinned orphan stays";
}

TEST_F(HiddenSetTest, AnArchivedCardThatComesToNeedInputIsDrawnInsteadOfListed) {
    fixture.addCard("a", AgentActivity::idle);
    fixture.addCard("b", AgentActivity::idle);
    ASSERT_TRUE(state.panel().archiveSession("a"));
    ASSERT_TRUE(state.panel().archiveSession("b"));
    const auto ask = [&](AgentActivity status) {
        state.updateSessions([&](SessionMap& cards) { cards.at("a").status = status; });
    };
    ask(AgentActivity::needsInput);
    EXPECT_EQ(state.hiddenSessionIds(), std::set<std::string>{"b"});
    ASSERT_EQ(state.panel().archivedRows().size(), 1u);
    EXPECT_EQ(state.panel().archivedRows().front().id, "b");
    EXPECT_EQ(state.panel().archivedRowCount(), 1u);

    ask(AgentActivity::idle);
    EXPECT_EQ(state.hiddenSessionIds(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(state.panel().archivedRowCount(), 2u);
}

} // namespace
} // namespace vidav
