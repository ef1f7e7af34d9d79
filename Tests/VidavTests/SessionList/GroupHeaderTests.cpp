// What a group's header, its folded strip, its collapse row, the focus residue line and the expand link say,
// in English and in another language, and when the link's rest runs it.
#include "Vidav/L10n/L10n.h"
#include "Vidav/SessionList/FocusResidueLine.h"
#include "Vidav/SessionList/GroupHeader.h"
#include "Vidav/SessionList/SessionsExpandLink.h"

#include "ZovirOrez/SessionList/PanelGrouping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

const L10n& english() {
    static const L10n l10n([] { return std::vector<std::string>{"en"}; });
    return l10n;
}

ListSection headerSection(SectionKind kind, std::string label = "api") {
    ListSection section;
    section.kind = kind;
    section.label = std::move(label);
    return section;
}

TEST(GroupHeaderTest, TitlesFollowTheKindTheSourceAndTheCodexAppHeader) {
    const std::string codexApp(PanelGrouping::codexAppHeader);
    struct Case {
        bool trailing;
        std::optional<std::string> source;
        std::string label;
        std::string title;
    };
    const std::vector<Case> cases{
        {false, "virare", "my-workspace", "my-workspace"},
        {true, "virare", "No workspace \u00b7 Virare", "Virare"},
        {true, "claudechat", "anything", "Claude Chat"},
        {true, std::nullopt, codexApp, "Codex"},
        {true, "claude", codexApp, "Codex"},
        {true, "codex", "No workspace \u00b7 Terminal", "Terminal"},
        {true, std::nullopt, "No workspace", "Terminal"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupHeader::virareGroupDisplayLabel(c.trailing, c.source, c.label, english()), c.title)
            << c.label;
    const L10n german([] { return std::vector<std::string>{"de"}; });
    EXPECT_EQ(GroupHeader::virareGroupDisplayLabel(true, std::nullopt, "x", german),
              german["terminal_group_header"]);
    EXPECT_NE(german["terminal_group_header"], "terminal_group_header") << "every table has the word";
}

TEST(GroupHeaderTest, TheMenuModelArchivesOnlyLiveUnarchivedSessionsAndTheNeedsYouHeaderHasNoMenu) {
    const SessionSnapshot blank(std::nullopt, VidavClock{[] { return TimePoint{}; }});
    SessionMap sessions;
    for (const char* id : {"a", "b", "d"})
        sessions.emplace(id, blank);
    sessions.at("b").archived = true;
    ListSection section = headerSection(SectionKind::workspace);
    section.ids = {"d", "gone", "b", "a"};
    section.isUserPinned = true;

    GroupHeaderMenuModel model = GroupHeader::headerMenuModel(section, {"api"}, sessions);
    EXPECT_EQ(model,
              (GroupHeaderMenuModel{"api", GroupHeaderMenuModel::Kind::workspace, true, true, {"d", "a"}}));

    // The needs-you header never folds, whatever the stored set says, and carries no menu.
    ListSection needsYou = headerSection(SectionKind::needsYou, "NEEDS YOU");
    needsYou.ids = {"a"};
    model = GroupHeader::headerMenuModel(needsYou, {"NEEDS YOU"}, sessions);
    EXPECT_FALSE(model.isCollapsed);
    EXPECT_EQ(model.kind, GroupHeaderMenuModel::Kind::needsYou);
    EXPECT_TRUE(GroupHeaderMenuBuilder::build(model, english(), {}, {}, {}).empty());

    // A group whose cards are all archived or gone offers nothing to archive: no item, fold and pin only.
    section.ids = {"b", "gone"};
    model = GroupHeader::headerMenuModel(section, {}, sessions);
    EXPECT_TRUE(model.archivableIds.empty());
    std::vector<std::string> titles;
    for (const MenuEntry& entry : GroupHeaderMenuBuilder::build(model, english(), {}, {}, {}))
        titles.push_back(entry.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Collapse", "Unpin"}));
}

TEST(GroupHeaderTest, AccessibilityActionsAreOfferedOnlyWhenTheyCanBePerformed) {
    using Actions = std::vector<std::string>;
    EXPECT_EQ(GroupHeader::accessibilityActions(SectionKind::workspace, false, true, false),
              (Actions{"fold_collapse", "archive_group_menu", "menu_pin"}));
    EXPECT_EQ(GroupHeader::accessibilityActions(SectionKind::trailing, true, false, true),
              (Actions{"fold_expand", "menu_unpin"}));
    EXPECT_EQ(GroupHeader::accessibilityActions(SectionKind::bare, false, true, true),
              (Actions{"fold_collapse", "archive_group_menu"}));
    EXPECT_TRUE(GroupHeader::accessibilityActions(SectionKind::needsYou, false, true, false).empty());
}

TEST(GroupHeaderTest, TheStripDrawsTenDotsAtMostAndSpeaksItsCountsDoneFirst) {
    struct Case {
        int working, pending, idle, done, parked, count;
        std::vector<StripDot> dots;
        std::string summary;
    };
    const StripDot glowing{"working", true, true};
    const StripDot doneRing{"done", false, false};
    const StripDot idleRing{"idle", false, false};
    std::vector<StripDot> tenGlowing(10, glowing);
    std::vector<StripDot> mixed(3, glowing);
    mixed.insert(mixed.end(), 7, doneRing);
    const std::vector<Case> cases{
        {12, 0, 0, 0, 0, 12, tenGlowing, "12 working \u203a"},
        {3, 0, 0, 9, 0, 12, mixed, "9 done \u00b7 3 working \u203a"},
        {0, 0, 1, 0, 1, 1, {idleRing}, "1 backlog \u00b7 1 priority \u203a"},
        {0, 2, 0, 0, 0, 2, {{"pending", false, false}, {"pending", false, false}}, "2 pending \u203a"},
        {0, 0, 0, 0, 2, 3, {}, "3 sessions \u203a"},
        {0, 0, 0, 0, 0, 1, {}, "1 session \u203a"},
        {0, 0, 0, 0, 0, 0, {}, "\u203a"},
    };
    for (const Case& c : cases) {
        ListSection section = headerSection(SectionKind::workspace);
        section.wholeWorking = c.working;
        section.wholePending = c.pending;
        section.wholeIdle = c.idle;
        section.wholeDone = c.done;
        section.wholeParked = c.parked;
        section.count = c.count;
        EXPECT_EQ(GroupHeader::stripDots(section), c.dots) << c.summary;
        EXPECT_EQ(GroupHeader::stripSummary(section, english()), c.summary);
    }
}

TEST(GroupHeaderTest, TheCollapseRowCountsWithheldCardsByStatusAndNeverParkedOnes) {
    ListSection section = headerSection(SectionKind::workspace);
    section.hiddenDone = 2;
    section.hiddenIdle = 1;
    section.wholeParked = 4;
    EXPECT_EQ(GroupHeader::hiddenSummary(section, false, english()), "2 done \u00b7 1 backlog \u203a");
    EXPECT_EQ(GroupHeader::hiddenSummary(section, true, english()), "2 done \u00b7 1 backlog \u2304");
    section = headerSection(SectionKind::workspace);
    section.hiddenWorking = 1;
    section.hiddenPending = 3;
    EXPECT_EQ(GroupHeader::hiddenSummary(section, false, english()), "3 pending \u00b7 1 working \u203a");
}

TEST(FocusResidueLineTest, WordsNameGroupsAndCardsOutOfFocusOrThatNothingIsLeft) {
    struct Case {
        FocusResidue residue;
        bool nothingLeft;
        std::string words;
    };
    const std::vector<Case> cases{
        {{1, 3}, false, "1 group \u00b7 3 cards out of focus"},
        {{2, 0}, false, "2 groups out of focus"},
        {{0, 1}, false, "1 card out of focus"},
        {{2, 0}, true, "Nothing in focus \u00b7 2 groups out of focus"},
        {{0, 0}, true, "Nothing in focus"},
        {{0, 0}, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusResidueLine::words(c.residue, c.nothingLeft, english()), c.words);
    // Another language fills its own forms, in its own order.
    const L10n korean([] { return std::vector<std::string>{"ko"}; });
    const std::string both = FocusResidueLine::words({1, 3}, false, korean);
    EXPECT_NE(both.find("1"), std::string::npos);
    EXPECT_NE(both.find("3"), std::string::npos);
    EXPECT_EQ(both.find("out of focus"), std::string::npos) << both;
}

TEST(SessionsExpandLinkTest, RestingRunsTheActionAfterSixTenthsOnceAndLeavingSoonerRunsNothing) {
    ManualMainQueue queue;
    int runs = 0;
    SessionsExpandLink link(queue, [&] { ++runs; });

    link.hoverChanged(true);
    queue.advance(500ms);
    link.hoverChanged(false);
    queue.advance(2s);
    EXPECT_EQ(runs, 0) << "left after half a second";

    link.hoverChanged(true);
    queue.advance(599ms);
    EXPECT_EQ(runs, 0);
    queue.advance(1ms);
    EXPECT_EQ(runs, 1);
    queue.advance(5s);
    EXPECT_EQ(runs, 1) << "once per rest";

    // A click runs it at once and leaves the rest to run again.
    link.hoverChanged(false);
    link.hoverChanged(true);
    link.click();
    EXPECT_EQ(runs, 2);
    queue.advance(600ms);
    EXPECT_EQ(runs, 3);
}

TEST(SessionsExpandLinkTest, ALinkThatGoesAwayRunsNoPendingRest) {
    ManualMainQueue queue;
    int runs = 0;
    auto link = std::make_unique<SessionsExpandLink>(queue, [&] { ++runs; });
    link->hoverChanged(true);
    link.reset();
    queue.advance(1s);
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace vidav
