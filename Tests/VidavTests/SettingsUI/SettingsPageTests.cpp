// The page vocabulary, the sidebar's groups, and page requests through the navigation as the view takes them.
#include "TestSupport.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/SettingsNavigation.h"
#include "Vidav/SettingsUI/SettingsPage.h"
#include "Vidav/SettingsUI/SettingsViewState.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(SettingsPageTest, FifteenPagesFromGeneralToAboutEachFoundByItsExactName) {
    const auto& all = SettingsPages::allCases();
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.front(), SettingsPage::general);
    EXPECT_EQ(all.back(), SettingsPage::about);
    for (const SettingsPage page : all)
        EXPECT_EQ(SettingsPages::fromRaw(rawValue(page)), page) << rawValue(page);
    for (const char* stranger : {"General", "", "claude_chat", "about ", "settings"})
        EXPECT_FALSE(SettingsPages::fromRaw(stranger).has_value()) << '"' << stranger << '"';
    EXPECT_EQ(SettingsPages::titleKey(SettingsPage::focus), "settings_focus_filters");
    EXPECT_EQ(SettingsPages::titleKey(SettingsPage::virare), "settings_virare_claudechat");
    EXPECT_EQ(SettingsPages::titleKey(SettingsPage::claudechat), "claudechat");
}

TEST(SettingsPageTest, EveryPageButTheChatAppHasOneSidebarRow) {
    std::vector<SettingsPage> rows;
    for (const auto& group : sidebarGroups()) {
        EXPECT_FALSE(group.title.has_value());
        rows.insert(rows.end(), group.pages.begin(), group.pages.end());
    }
    EXPECT_EQ(sidebarGroups().size(), 3u);
    EXPECT_EQ(rows.size(), 14u);
    for (const SettingsPage page : SettingsPages::allCases())
        EXPECT_EQ(std::count(rows.begin(), rows.end(), page), page == SettingsPage::claudechat ? 0 : 1)
            << rawValue(page);
}

class RecordingTitleHost final : public SettingsWindowHost {
public:
    std::vector<std::string> titles;
    int opened = 0;
    std::optional<SettingsScreenSize> primaryScreenSize() const override { return std::nullopt; }
    void openWindow(const SettingsWindowGeometry&, const std::string& title) override {
        ++opened;
        titles.push_back(title);
    }
    void frontWindow() override {}
    void setWindowTitle(const std::string& title) override { titles.push_back(title); }
    void applyApplicationIcon() override {}
};

class SettingsNavigationTest : public ::testing::Test {
protected:
    SettingsNavigationTest() {
        SettingsStore::setDefaultsOverride(settings);
        controller.install(host, queue);
    }
    ~SettingsNavigationTest() override { SettingsStore::setDefaultsOverride(nullptr); }

    /// What the window's host does at each opening: a new view, shown.
    std::unique_ptr<SettingsViewState> open() {
        controller.show();
        auto view = std::make_unique<SettingsViewState>(
            SettingsViewState::Inputs{l10n, navigation, controller, cast,
                                      [] { return std::vector<std::string>{}; }},
            [this] { ++redraws; });
        view->contentShown();
        return view;
    }

    std::shared_ptr<InMemorySettingsBackend> settings = std::make_shared<InMemorySettingsBackend>();
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    SettingsNavigation navigation;
    CreatureCast cast{[this]() -> SettingsBackend& { return *settings; }};
    RecordingTitleHost host;
    ManualMainQueue queue;
    SettingsWindowController controller;
    int redraws = 0;
};

TEST_F(SettingsNavigationTest, AWindowOpensOnGeneralAndTakesThePagesTitle) {
    const auto view = open();
    EXPECT_EQ(view->selectedPage(), SettingsPage::general);
    EXPECT_EQ(host.titles, (std::vector<std::string>{"Quillmere Settings", "General"}));
    view->select(SettingsPage::sound);
    EXPECT_EQ(host.titles.back(), "Sound");
    l10n.setLanguage("fr");
    EXPECT_EQ(host.titles.back(), "Son") << "a language change retitles";
    EXPECT_EQ(view->selectedPage(), SettingsPage::sound);
}

TEST_F(SettingsNavigationTest, ARequestBeforeShowOpensOnThatPageAndTheLaterOfTwoWins) {
    navigation.setRequestedPage(SettingsPage::agents);
    navigation.setRequestedPage(SettingsPage::usage);
    const auto view = open();
    EXPECT_EQ(view->selectedPage(), SettingsPage::usage);
    EXPECT_FALSE(navigation.requestedPage().has_value());
    EXPECT_EQ(host.titles.back(), "Usage");
    for (const auto& title : host.titles)
        EXPECT_NE(title, "Agents") << "the earlier request is never shown";
}

TEST_F(SettingsNavigationTest, ARequestWhileOpenIsTakenAtOnceAndTheShownPageOnlyClearsIt) {
    const auto view = open();
    navigation.setRequestedPage(SettingsPage::claudechat);
    EXPECT_EQ(view->selectedPage(), SettingsPage::claudechat);
    EXPECT_EQ(host.titles.back(), "Claude Chat");
    EXPECT_EQ(SettingsViewState::pageBody(SettingsPage::claudechat),
              SettingsViewState::pageBody(SettingsPage::virare));
    const auto titles = host.titles.size();
    const int before = redraws;
    navigation.setRequestedPage(SettingsPage::claudechat);
    EXPECT_EQ(view->selectedPage(), SettingsPage::claudechat);
    EXPECT_FALSE(navigation.requestedPage().has_value());
    EXPECT_EQ(host.titles.size(), titles);
    EXPECT_EQ(redraws, before);
}

TEST_F(SettingsNavigationTest, AClosedWindowReopensOnGeneralWithAnEmptySearch) {
    auto view = open();
    view->select(SettingsPage::labs);
    view->setSearchText("lab");
    controller.windowWillClose();
    view->contentHidden();
    // The closed window's view may live on for a turn: a request made now is for the next window.
    navigation.setRequestedPage(SettingsPage::remote);
    EXPECT_EQ(view->selectedPage(), SettingsPage::labs);
    navigation.setRequestedPage(std::nullopt);
    view.reset();
    const auto again = open();
    EXPECT_EQ(again->selectedPage(), SettingsPage::general);
    EXPECT_EQ(again->searchText(), "");
    EXPECT_EQ(host.opened, 2);
}

TEST_F(SettingsNavigationTest, SearchingNarrowsTheSidebarWhileTheDetailStays) {
    const auto view = open();
    view->select(SettingsPage::about);
    view->setSearchText("SHORTCUT");
    ASSERT_EQ(view->visibleGroups().size(), 1u);
    EXPECT_EQ(view->visibleGroups()[0].pages, std::vector<SettingsPage>{SettingsPage::shortcuts});
    EXPECT_EQ(view->selectedPage(), SettingsPage::about);
    view->setSearchText("nothing has this text");
    EXPECT_TRUE(view->visibleGroups().empty());
    view->setSearchText("");
    EXPECT_EQ(view->visibleGroups(), sidebarGroups());
}

class OneSpeciesCast final : public CreatureCast {
public:
    using CreatureCast::CreatureCast;
    std::vector<CreatureSpeciesGroup> speciesOptions(const L10n&) const override {
        return {{"Celestial", {{"celestial-owl", "Owl"}}}};
    }
};

TEST_F(SettingsNavigationTest, TheFootMenuStoresTheIdleSpeciesAndItSurvivesReopeningTheStore) {
    const testing::TemporaryDirectory folder;
    const auto file = folder.path() / "settings.json";
    auto store = std::make_shared<FileSettingsBackend>(file);
    OneSpeciesCast species([&store]() -> SettingsBackend& { return *store; });
    SettingsViewState view({l10n, navigation, controller, species, [] { return std::vector<std::string>{}; }},
                           [this] { ++redraws; });
    const auto options = view.footOptions();
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0], (SettingsFootOption{"Automatic", "", ""}));
    EXPECT_EQ(options[1], (SettingsFootOption{"Vodav (Classic)", "rodar-classic", ""}));
    EXPECT_EQ(options[2], (SettingsFootOption{"Owl", "celestial-owl", "Celestial"}));

    const int before = redraws;
    for (const auto& option : options) {
        view.chooseIdleSpecies(option.value);
        EXPECT_EQ(view.idleSpecies(), option.value);
        EXPECT_EQ(FileSettingsBackend(file).string("creatureIdleSpecies"), option.value) << "reopened";
    }
    EXPECT_EQ(redraws, before + 2) << "choosing the choice already made (none) redraws nothing";
    view.chooseIdleSpecies("rodar-classic");
    store = std::make_shared<FileSettingsBackend>(file);
    EXPECT_EQ(species.idleSpeciesID(), "rodar-classic");
}

} // namespace
} // namespace vidav
