// Renaming a card: where the name is stored, when its herdr tab is renamed with it, and what a herdr that
// answers, refuses or is missing leaves behind.
#include "HerdrTestSupport.h"

#include "ZovirOrez/SessionFacts/SessionNameStore.h"

namespace vidav::testing {
namespace {

using namespace std::chrono;
using Records = SessionNameStore::Records;

/// A card alone in herdr's tab "t1" (one pane), its pane p1 in the roster.
struct RenameFixture : HerdrFixture {
    explicit RenameFixture(std::optional<std::int64_t> paneCount = 1) {
        countNameWrites();
        startWitness();
        panedCard("s1", "p1").cwd = "/w/api";
        herdr.tabAnswers.push_back(std::vector<HerdrTab>{{"t1", "shell", paneCount}});
        roster({herdrRow("p1", std::nullopt, "t1")});
        settle();
        herdr.takeRequests();
        nameWrites = 0;
    }
    void rename(std::string_view text) {
        state().panel().commitRename("s1", text, defaults());
        settle();
    }
    bool logged(const std::string& line) const {
        return std::ranges::find(app->logLines, "AppState: " + line) != app->logLines.end();
    }
};

TEST(HerdrRename, AOnePaneTabIsRenamedAndTheRecordFollowsTheReply) {
    RenameFixture fixture;
    fixture.herdr.renameAnswers.push_back({});
    fixture.herdr.hold();
    fixture.state().panel().commitRename("s1", "  API work\n", fixture.defaults());
    const TimePoint committed = fixture.app->clock.now();
    EXPECT_EQ(fixture.cardAt("s1").userDisplayName, "API work") << "shown at once";
    const auto stored = fixture.names().at("pane:p1");
    EXPECT_EQ(stored.tabID, "t1");
    EXPECT_EQ(stored.lastLabel, "shell") << "what the tab showed when the name was stored";
    EXPECT_EQ(stored.updatedAt, committed);

    fixture.app->clock.advance(seconds(2));
    fixture.herdr.release();
    fixture.settle();
    EXPECT_EQ(fixture.herdr.takeRequests(), std::vector<std::string>{"tab.rename t1 API work 2.0"});
    const auto renamed = fixture.names().at("pane:p1");
    EXPECT_EQ(renamed.lastLabel, "API work");
    EXPECT_EQ(renamed.updatedAt, committed + seconds(2)) << "the time of the reply";
    EXPECT_EQ(fixture.state().herdr().tabRoster().label("t1"), "API work");

    // The name the tab already shows is committed again: nothing is written or sent.
    fixture.nameWrites = 0;
    fixture.rename("API work ");
    EXPECT_EQ(fixture.nameWrites, 0);
    EXPECT_TRUE(fixture.herdr.takeRequests().empty());
}

TEST(HerdrRename, BlanksClearTheNameAndTouchNoTab) {
    RenameFixture fixture;
    fixture.herdr.renameAnswers.push_back({});
    fixture.rename("Docs");
    fixture.herdr.takeRequests();
    fixture.rename(" \n\t ");
    EXPECT_TRUE(fixture.names().empty());
    EXPECT_EQ(fixture.cardAt("s1").userDisplayName, std::nullopt);
    EXPECT_TRUE(fixture.herdr.takeRequests().empty());
}

TEST(HerdrRename, ATabWithOtherPanesOrAnUnknownCountKeepsItsLabel) {
    for (const std::optional<std::int64_t> count :
         {std::optional<std::int64_t>(2), std::optional<std::int64_t>()}) {
        SCOPED_TRACE(count.value_or(-1));
        RenameFixture fixture(count);
        fixture.rename("Docs");
        EXPECT_EQ(fixture.names().at("pane:p1").name, "Docs");
        EXPECT_TRUE(fixture.herdr.takeRequests().empty());
    }
}

TEST(HerdrRename, AnAppCardNeverRenamesATab) {
    RenameFixture fixture;
    fixture.state().updateSessions([](SessionMap& cards) { cards.at("s1").source = "virare"; });
    fixture.rename("VM");
    EXPECT_TRUE(fixture.names().contains("s1")) << "under its own key";
    EXPECT_TRUE(fixture.herdr.takeRequests().empty());
}

TEST(HerdrRename, AnOccupiedKeySendsTheNameToTheSessionsOwnKey) {
    RenameFixture fixture;
    fixture.herdr.renameAnswers.push_back({});
    // The pane's name belongs to a session that is still live elsewhere.
    fixture.card("other").cwd = "/w/web";
    Records records{
        {"pane:p1", {.name = "Theirs", .updatedAt = fixture.app->clock.now(), .sessionID = "other"}}};
    SessionNameStore::write(records, fixture.defaults());
    fixture.rename("Mine");
    const Records after = fixture.names();
    EXPECT_EQ(after.at("pane:p1").name, "Theirs");
    EXPECT_EQ(after.at("session:s1").name, "Mine");
    EXPECT_EQ(after.at("session:s1").lastLabel, "Mine") << "the tab was renamed, the session key updated";
    EXPECT_EQ(fixture.cardAt("s1").userDisplayName, "Mine");
}

TEST(HerdrRename, WithoutASocketOrWhenRefusedTheNameStandsAndALineSaysSo) {
    RenameFixture fixture;
    fixture.socketPath.reset();
    fixture.rename("Docs");
    EXPECT_TRUE(fixture.logged("tab.rename skipped for t1 \u2014 no herdr socket; zidize name stands"));
    EXPECT_EQ(fixture.cardAt("s1").userDisplayName, "Docs");

    fixture.socketPath = "/run/user/herdr-test.sock";
    fixture.herdr.renameAnswers.push_back(std::unexpected("herdr (tab_not_found)"));
    fixture.rename("Notes");
    EXPECT_TRUE(fixture.logged("tab.rename refused for t1 \u2014 zidize name stands"));
    const auto stored = fixture.names().at("pane:p1");
    EXPECT_EQ(stored.name, "Notes");
    EXPECT_EQ(stored.lastLabel, "shell") << "the label seen when the name was stored";
    EXPECT_EQ(fixture.cardAt("s1").userDisplayName, "Notes");
    EXPECT_EQ(fixture.state().herdr().tabRoster().label("t1"), "shell");
}

TEST(HerdrRename, ARenamedTabTheRosterDoesNotKnowIsFetchedAgain) {
    RenameFixture fixture;
    fixture.herdr.renameAnswers.push_back({});
    fixture.herdr.hold();
    fixture.state().panel().commitRename("s1", "Docs", fixture.defaults());
    // The tab list is re-read without t1 while the rename is on its way.
    fixture.state().herdr().completeTabFetch(std::vector<HerdrTab>{}, fixture.app->clock.now(),
                                             fixture.defaults());
    ASSERT_TRUE(fixture.state().herdr().tabRoster().loadedAt.has_value());
    fixture.herdr.release();
    fixture.settle();
    EXPECT_FALSE(fixture.state().herdr().tabRoster().loadedAt.has_value());
    EXPECT_EQ(fixture.names().at("pane:p1").lastLabel, "Docs");
}

} // namespace
} // namespace vidav::testing
