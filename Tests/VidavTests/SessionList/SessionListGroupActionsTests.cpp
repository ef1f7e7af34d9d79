// The group header's and the strip's operations through the list's controller over a real state moved by
// hook payloads: folding in the view and the store together (never the needs-you section, never during a
// group drag or in the turn its drop ends), archiving a group, pinning it, the strip's and the collapse
// row's words on the rows, and the expand link's way from the completion card to the whole list.
#include "Vidav/Card/ArchiveChannel.h"
#include "Vidav/SessionList/SessionListController.h"

#include "ZovirOrez/SessionList/PanelCollapseStore.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"

#include "../Panel/PanelHookScenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using GroupKeys = std::vector<std::string>;

class SessionListGroupActions : public ::testing::Test {
protected:
    testing::PanelHookScenario scenario;
    std::unique_ptr<SessionListController> list;

    void SetUp() override {
        scenario.start("api", "/work/a/api");
        scenario.clock.advance(1min);
        scenario.start("site-busy", "/work/site");
        scenario.prompt("site-busy");
        scenario.preTool("site-busy", "Bash");
        scenario.clock.advance(1min);
        scenario.start("site-rest", "/work/site");
        scenario.queue.runPending();
        list = std::make_unique<SessionListController>(scenario.state->panel(), scenario.state->panel(),
                                                       scenario.state->panel(), scenario.state->panel(),
                                                       scenario.queue, scenario.settings);
        list->appear(std::nullopt);
    }

    void settle() { scenario.queue.runPending(); }

    GroupKeys keys() const {
        GroupKeys keys;
        for (const ListRow& row : list->frame().rows)
            keys.push_back(row.key);
        return keys;
    }

    const ListRow& row(const std::string& key) const {
        for (const ListRow& row : list->frame().rows)
            if (row.key == key)
                return row;
        throw std::runtime_error("no row " + key);
    }
};

TEST_F(SessionListGroupActions,
       FoldingFlipsTheViewAndTheStoreTogetherButNeverDuringADragOrTheNeedsYouSection) {
    list->toggleCollapsed("site");
    EXPECT_EQ(PanelCollapseStore::load(scenario.settings), std::set<std::string>{"site"});
    EXPECT_TRUE(list->collapsedGroups().contains("site")) << "the view flips in the same call";
    settle();
    EXPECT_EQ(keys(), (GroupKeys{"head:api", "card:api", "head:site"}));
    const ListRow& strip = row("head:site");
    EXPECT_TRUE(strip.folded);
    EXPECT_EQ(strip.count, 2);
    EXPECT_EQ(strip.dots.size(), 2U);
    EXPECT_EQ(strip.summary.substr(strip.summary.size() - 3), "\u203a") << strip.summary;
    EXPECT_NE(strip.summary.find("1 working"), std::string::npos) << strip.summary;
    EXPECT_EQ(list->headerMenuModel("site")->isCollapsed, true);

    // While a group is dragged, and in the turn its drop ends, clicks do not fold.
    list->setGroupDragActive(true);
    list->toggleCollapsed("site");
    list->groupDropped();
    list->toggleCollapsed("site");
    EXPECT_TRUE(list->collapsedGroups().contains("site"));
    settle();
    list->toggleCollapsed("site");
    EXPECT_FALSE(list->collapsedGroups().contains("site")) << "the turn after the drop folds again";
    EXPECT_TRUE(PanelCollapseStore::load(scenario.settings).empty());
    settle();
    EXPECT_EQ(keys(), (GroupKeys{"head:api", "card:api", "head:site", "card:site-busy", "card:site-rest"}));

    // The needs-you section does not fold, whatever is asked.
    scenario.start("waiting", "/work/a/api");
    const auto connection = scenario.permission("waiting", "ask-1");
    settle();
    const std::string needsYou = list->frame().needsYou->label;
    list->toggleCollapsed(needsYou);
    settle();
    EXPECT_TRUE(PanelCollapseStore::load(scenario.settings).empty());
    EXPECT_FALSE(row("head:" + needsYou).folded);
    EXPECT_EQ(std::ranges::count(keys(), std::string("card:waiting")), 1);
}

TEST_F(SessionListGroupActions, ArchivingAGroupWithdrawsTheUndoOfferAndArchivesEveryLiveCard) {
    scenario.stop("site-busy");
    settle();
    scenario.state->panel().offerArchiveUndo(scenario.state->panel().archiveSession("api"));
    ASSERT_TRUE(scenario.state->archive().candidate());
    settle();
    EXPECT_EQ(row("head:site").archivableIds, (std::vector<std::string>{"site-busy", "site-rest"}));

    // A vanished id among them is refused and skipped; the others are archived, without an undo offer.
    list->archiveGroup({"gone", "site-busy", "site-rest"});
    EXPECT_FALSE(scenario.state->archive().candidate());
    EXPECT_TRUE(scenario.state->cards().at("site-busy").archived);
    EXPECT_TRUE(scenario.state->cards().at("site-rest").archived);
    settle();
    EXPECT_EQ(std::ranges::count(keys(), std::string("head:site")), 0);
    EXPECT_FALSE(list->headerMenuModel("site")) << "no group drawn, no menu";
}

TEST_F(SessionListGroupActions, PinningAGroupStoresItsLabelAndTheHeadShowsItPinned) {
    EXPECT_FALSE(row("head:site").isUserPinned);
    list->togglePin("site");
    EXPECT_EQ(PanelPinsStore::list(PanelPinsStore::workspacesKey, scenario.settings),
              std::vector<std::string>{"site"});
    EXPECT_EQ(scenario.state->panelPins().pinnedWorkspaces, std::vector<std::string>{"site"});
    settle();
    EXPECT_TRUE(row("head:site").isUserPinned);
    EXPECT_TRUE(list->headerMenuModel("site")->isPinned);
    EXPECT_EQ(keys().front(), "head:site") << "a pinned group leads";
    list->togglePin("site");
    settle();
    EXPECT_FALSE(row("head:site").isUserPinned);
    EXPECT_TRUE(PanelPinsStore::list(PanelPinsStore::workspacesKey, scenario.settings).empty());
}

TEST_F(SessionListGroupActions, TheCollapseRowSaysWhatItWithholdsAndKeepsItsRowOnceExpanded) {
    scenario.settings.setValue("panelHidePending", true);
    settle();
    ASSERT_EQ(row("collapse:site").text, "1 pending \u203a");
    list->toggleExpanded("site");
    settle();
    EXPECT_EQ(row("collapse:site").text, "1 pending \u2304");
    EXPECT_EQ(keys(), (GroupKeys{"head:api", "collapse:api", "head:site", "card:site-busy", "card:site-rest",
                                 "collapse:site"}));
}

TEST_F(SessionListGroupActions, TheExpandLinkCountsEverySessionAndOpensTheWholeList) {
    scenario.settings.setValue("hiddenSessionCwdPatterns", "api");
    scenario.state->setSurface(ZidizeSurface::completionCard("site-rest"));
    scenario.state->completions().enqueueCompletion("site-busy");
    settle();
    list->appear("site-rest");
    EXPECT_EQ(row("expand").count, 3) << "the hidden api session counts too";
    EXPECT_EQ(row("expand").text, "3 sessions");

    list->openFullList();
    EXPECT_EQ(scenario.state->surface().kind(), ZidizeSurface::Kind::sessionList);
    EXPECT_TRUE(scenario.state->completions().completionQueue().empty());

    // Alone, a completion card gets no link; the normal list never does.
    list->appear(std::nullopt);
    EXPECT_EQ(std::ranges::count(keys(), std::string("expand")), 0);
}

TEST_F(SessionListGroupActions, TheResidueLineSpeaksOnlyWithTheLensOnAndNothingInCompletionMode) {
    scenario.settings.setValue("panelFocusLens", true);
    settle();
    EXPECT_EQ(row("residue").text, "1 group \u00b7 1 card out of focus");
    // With the working scope off as well nothing is left in focus.
    scenario.settings.setValue("panelFocusShowsWorking", false);
    settle();
    EXPECT_EQ(row("residue").text.rfind("Nothing in focus", 0), 0U) << row("residue").text;
    list->appear("site-rest");
    EXPECT_EQ(std::ranges::count(keys(), std::string("residue")), 0);
}

} // namespace
} // namespace vidav
