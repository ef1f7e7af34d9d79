// The two label rosters on their own: what an ingest keeps, what the lookups answer and when a roster is due.
#include "Vidav/Herdr/HerdrLabelRosters.h"

#include "TestClock.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

using namespace std::chrono;

TEST(HerdrRosters, AnIngestReplacesTheTabsAndTheLaterOfTwoEntriesWins) {
    TestClock clock(TimePoint{} + hours(1));
    HerdrTabRoster roster(seconds(60), clock.clock());
    roster.ingest({{"t1", "api", 1}, {"t2", "web", 2}, {"t1", "api2", 3}, {"t3", "", 4}});
    EXPECT_EQ(roster.label("t1"), "api2");
    EXPECT_EQ(roster.paneCount("t1"), 3);
    EXPECT_EQ(roster.label("t3"), std::nullopt) << "an empty label is no label";
    EXPECT_EQ(roster.paneCount("t3"), 4) << "but its pane count stands";
    EXPECT_EQ(roster.label(""), std::nullopt);
    EXPECT_EQ(roster.paneCount(""), std::nullopt);
    roster.ingest({{"t2", "web", std::nullopt}});
    EXPECT_EQ(roster.label("t1"), std::nullopt) << "a tab herdr no longer lists is gone";
    EXPECT_EQ(roster.paneCount("t2"), std::nullopt);
    EXPECT_EQ(roster.label("t2"), "web");
}

TEST(HerdrRosters, AWorkspaceIsFoundByItsLabelOnlyWhenOneReadsSo) {
    TestClock clock(TimePoint{} + hours(1));
    HerdrWorkspaceRoster roster(seconds(60), clock.clock());
    const struct {
        std::vector<HerdrWorkspace> workspaces;
        std::string label;
        std::optional<std::string> id;
    } cases[] = {
        {{{"w1", "api", 1}, {"w2", "~api", 2}}, "api", std::nullopt},
        {{{"w2", "~api", 2}}, "api", "w2"},
        {{{"w2", "  ~api ", 2}}, "api", "w2"},
        {{{"w2", "~api", 2}}, "~api", std::nullopt},
        {{{"w3", "", 3}}, "", std::nullopt},
        {{{"w4", "api", 1}}, " api", std::nullopt},
    };
    for (const auto& c : cases) {
        roster.ingest(c.workspaces);
        EXPECT_EQ(roster.workspaceID(c.label), c.id) << '"' << c.label << '"';
    }
    roster.ingest({{"w1", "one", 1}, {"w1", "two", 2}});
    EXPECT_EQ(roster.labelsByID, (std::map<std::string, std::string>{{"w1", "two"}}));
}

TEST(HerdrRosters, FreshForLessThanTheirTimeToLiveAndDueWithoutALoad) {
    TestClock clock(TimePoint{} + hours(1));
    HerdrTabRoster tabs(seconds(60), clock.clock());
    HerdrWorkspaceRoster workspaces(seconds(60), clock.clock());
    EXPECT_FALSE(tabs.isFresh());
    EXPECT_FALSE(workspaces.isFresh());
    tabs.ingest({});
    workspaces.ingest({});
    clock.advance(seconds(59));
    EXPECT_TRUE(tabs.isFresh());
    EXPECT_TRUE(workspaces.isFresh());
    clock.advance(seconds(1));
    EXPECT_FALSE(tabs.isFresh());
    EXPECT_FALSE(workspaces.isFresh());
}

} // namespace
} // namespace vidav::testing
