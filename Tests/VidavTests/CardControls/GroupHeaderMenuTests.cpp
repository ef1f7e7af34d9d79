#include "Vidav/CardControls/GroupHeaderMenu.h"
#include "Vidav/L10n/L10n.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

std::vector<std::string> headerMenuTitles(const MenuEntries& entries) {
    std::vector<std::string> titles;
    for (const MenuEntry& entry : entries)
        titles.push_back(entry.kind == MenuEntry::Kind::separator ? "—" : entry.title);
    return titles;
}

TEST(GroupHeaderMenuTest, ItemsFollowTheKindAndTheArchivableIds) {
    using Kind = GroupHeaderMenuModel::Kind;
    struct Case {
        Kind kind;
        bool pinned;
        bool collapsed;
        std::vector<std::string> ids;
        std::vector<std::string> titles; // empty: the header carries no menu
    };
    const std::vector<Case> cases{
        {Kind::workspace, false, false, {"a", "b"}, {"Archive group", "—", "Collapse", "Pin"}},
        {Kind::trailing, true, true, {"a"}, {"Archive group", "—", "Expand", "Unpin"}},
        {Kind::workspace, true, false, {}, {"Collapse", "Unpin"}},
        {Kind::trailing, false, true, {}, {"Expand", "Pin"}},
        {Kind::bare, true, false, {"a"}, {"Archive group", "—", "Collapse"}},
        {Kind::bare, false, false, {}, {}},
        {Kind::needsYou, false, false, {"a"}, {}},
    };
    const L10n l10n([] { return std::vector<std::string>{"en"}; });
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const GroupHeaderMenuModel model{"group", c.kind, c.pinned, c.collapsed, c.ids};
        EXPECT_EQ(GroupHeaderMenuBuilder::hasMenu(model), !c.titles.empty()) << "case " << i;
        if (GroupHeaderMenuBuilder::hasMenu(model)) {
            EXPECT_EQ(headerMenuTitles(GroupHeaderMenuBuilder::build(model, l10n, {}, {}, {})), c.titles)
                << "case " << i;
        }
    }
}

TEST(GroupHeaderMenuTest, ArchiveGroupPassesTheIdsCapturedWhenBuilt) {
    const L10n l10n([] { return std::vector<std::string>{"en"}; });
    GroupHeaderMenuModel model{"group", GroupHeaderMenuModel::Kind::workspace, false, false, {"a", "b"}};
    std::vector<std::vector<std::string>> archived;
    int toggles = 0;
    const MenuEntries menu = GroupHeaderMenuBuilder::build(
        model, l10n, [&](const std::vector<std::string>& ids) { archived.push_back(ids); },
        [&] { ++toggles; }, {});
    model.archivableIds = {"c"};
    menu[0].run();
    menu[2].run();
    menu[3].run(); // no pin callback: nothing happens
    EXPECT_EQ(archived, (std::vector<std::vector<std::string>>{{"a", "b"}}));
    EXPECT_EQ(toggles, 1);
}

} // namespace
} // namespace vidav
