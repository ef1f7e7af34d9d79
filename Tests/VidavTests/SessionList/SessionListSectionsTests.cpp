// The list's sections over cards made from real hook payloads: the needs-you section, the spotlight, the
// focus lens and the chip row's status filters, completion-card mode, folding and the bucket counts.
#include "Vidav/SessionList/SessionListSections.h"

#include "../Panel/PanelHookScenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using SectionIds = std::vector<std::string>;

class SessionListSectionsTests : public ::testing::Test {
protected:
    void SetUp() override {
        scenario.start("api", "/work/a/api");
        scenario.clock.advance(1min);
        scenario.start("site-busy", "/work/site");
        scenario.prompt("site-busy");
        scenario.preTool("site-busy", "Bash");
        scenario.clock.advance(1min);
        scenario.start("site-rest", "/work/site");
        redraw.needsYouLabel = "NEEDS YOU";
    }

    GroupedSections sections(const ListFilterSettings& filters = {}) {
        return SessionListSections::groupedSessions(scenario.state->panel(), scenario.state->panel(), redraw,
                                                    filters);
    }

    static std::vector<SectionIds> visible(const GroupedSections& grouped) {
        std::vector<SectionIds> ids;
        for (const auto& section : grouped.sections)
            ids.push_back(section.visibleIds);
        return ids;
    }

    testing::PanelHookScenario scenario;
    SectionsRedraw redraw;
};

TEST_F(SessionListSectionsTests, NeedsYouSectionLeadsAndStaysWhileThePlateIsHeld) {
    EXPECT_NE(sections().sections.front().kind, SectionKind::needsYou);
    redraw.plateHeld = true;
    const GroupedSections whileHeld = sections();
    const ListSection& held = whileHeld.sections.front();
    EXPECT_EQ(held.kind, SectionKind::needsYou);
    EXPECT_EQ(held.count, 0);
    EXPECT_TRUE(held.ids.empty());

    scenario.start("waiting", "/work/site");
    const auto connection = scenario.permission("waiting", "ask-1");
    const GroupedSections withWaiting = sections();
    const ListSection& waiting = withWaiting.sections.front();
    EXPECT_EQ(waiting.label, "NEEDS YOU");
    EXPECT_EQ(waiting.ids, SectionIds{"waiting"});
    EXPECT_TRUE(waiting.isPinned);
}

TEST_F(SessionListSectionsTests, StatusFiltersFollowTheirChipsAndGiveWayToSpotlightLensAndCompletion) {
    redraw.pending = {"site-rest"};
    ListFilterSettings filters;
    filters.hidePending = true;
    filters.chipPending = false;
    EXPECT_EQ(visible(sections(filters)), (std::vector<SectionIds>{{"api"}, {"site-busy", "site-rest"}}));

    filters.chipPending = true;
    filters.hideIdle = true;
    const GroupedSections hiding = sections(filters);
    EXPECT_EQ(visible(hiding), (std::vector<SectionIds>{{}, {"site-busy"}}));
    EXPECT_EQ(hiding.sections.at(1).hiddenPending, 1);
    EXPECT_EQ(hiding.sections.at(1).wholeWorking, 1);

    // The priority spotlight shows the priority cards unfiltered.
    redraw.parked = {"api"};
    filters.priorityFocus = true;
    EXPECT_EQ(visible(sections(filters)), (std::vector<SectionIds>{{"api"}}));
    filters.chipParked = false;
    EXPECT_EQ(visible(sections(filters)), (std::vector<SectionIds>{{}, {"site-busy"}}));

    // Cards the lens keeps alive are never hidden by a status filter.
    filters = {};
    filters.focusLens = true;
    filters.hideWorking = true;
    const GroupedSections lens = sections(filters);
    EXPECT_EQ(visible(lens), (std::vector<SectionIds>{{"site-busy"}}));
    EXPECT_EQ(lens.residue, (FocusResidue{1, 1}));

    // A completion card draws its one session alone; a vanished one gets the whole list, unfiltered.
    redraw.onlySessionId = "site-rest";
    const GroupedSections completion = sections(filters);
    ASSERT_EQ(completion.sections.size(), 1U);
    EXPECT_EQ(completion.sections.front().kind, SectionKind::bare);
    EXPECT_EQ(completion.sections.front().ids, SectionIds{"site-rest"});
    redraw.onlySessionId = "gone";
    EXPECT_EQ(visible(sections(filters)), (std::vector<SectionIds>{{"api"}, {"site-busy", "site-rest"}}));
}

TEST_F(SessionListSectionsTests, FoldingWinsOverExpandingExceptForNeedsYou) {
    ListSection group;
    group.label = "site";
    group.ids = {"a", "b"};
    group.visibleIds = {"a"};
    EXPECT_EQ(SessionListSections::renderedIds(group, {}, {}), SectionIds{"a"});
    EXPECT_EQ(SessionListSections::renderedIds(group, {}, {"site"}), (SectionIds{"a", "b"}));
    EXPECT_TRUE(SessionListSections::renderedIds(group, {"site"}, {"site"}).empty());
    ListSection needsYou = group;
    needsYou.kind = SectionKind::needsYou;
    EXPECT_EQ(SessionListSections::renderedIds(needsYou, {"site"}, {}), SectionIds{"a"});
    EXPECT_EQ(SessionListSections::drawableIds({needsYou, group}, {"site"}, {}),
              (std::set<std::string>{"a", "b"}));
}

TEST_F(SessionListSectionsTests, ArchivedHiddenAndWaitingCardsAreInNoBucket) {
    scenario.start("waiting", "/work/site");
    const auto connection = scenario.permission("waiting", "ask-1");
    scenario.start("archived", "/work/site");
    scenario.state->updateSessions([](SessionMap& all) { all.at("archived").archived = true; });
    scenario.start("hidden", "/work/site");
    const auto counts =
        SessionListSections::bucketCounts(scenario.state->cards(), {"hidden"}, {"api"}, {"site-rest"});
    EXPECT_EQ(counts, (SessionListSections::BucketCounts{1, 1, 0, 1}));
}

} // namespace
} // namespace vidav
