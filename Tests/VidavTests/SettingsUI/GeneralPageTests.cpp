// The General page over a settings store, the real language tables and a login entry the test stands in for:
// the first run, the language rows and what a choice stores and relabels, the display rows over the screens
// of the moment with an unknown choice kept, the drag switch's offset reset, and the login switch showing
// what the system reads back after a change that failed.
#include "Vidav/SettingsUI/GeneralPage.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

class GeneralPageTest : public ::testing::Test {
protected:
    GeneralPageTest() {
        // The language is stored where the localisation keeps it: the process's store, the test's own here.
        SettingsStore::setDefaultsOverride(settings);
        SettingsManager::registerDefaults(*settings);
    }
    ~GeneralPageTest() override { SettingsStore::setDefaultsOverride(nullptr); }

    std::vector<std::string> titles(const std::vector<GeneralPage::Option>& options) const {
        std::vector<std::string> out;
        for (const auto& option : options)
            out.push_back(option.title);
        return out;
    }

    std::shared_ptr<InMemorySettingsBackend> settings = std::make_shared<InMemorySettingsBackend>();
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    std::vector<SettingsScreen> screens{{"DUMMY0", "", ""}, {"DUMMY1", "", ""}};
    /// The login entry as the system holds it; a refusing system keeps it as it was.
    bool loginEntry = false;
    bool loginRefuses = false;
    std::vector<bool> loginWrites;
    int changes = 0;
    std::unique_ptr<GeneralPage> page = make();

    std::unique_ptr<GeneralPage> make() {
        auto made = std::make_unique<GeneralPage>(
            GeneralPage::Services{l10n, *settings, [this] { return screens; }, [this] { return loginEntry; },
                                  [this](bool enabled) {
                                      loginWrites.push_back(enabled);
                                      if (!loginRefuses)
                                          loginEntry = enabled;
                                  }});
        made->setOnChange([this] { ++changes; });
        return made;
    }
};

TEST_F(GeneralPageTest, AFirstRunShowsSystemAutoDragOffAndIconAvoidanceOn) {
    EXPECT_EQ(page->languageIndex(), 0);
    EXPECT_EQ(page->languageOptions().front(), (GeneralPage::Option{"system", "System"}));
    EXPECT_EQ(page->displayIndex(), 0);
    EXPECT_EQ(page->displayOptions().front(), (GeneralPage::Option{"auto", "Auto"}));
    EXPECT_FALSE(page->allowHorizontalDrag());
    EXPECT_TRUE(page->avoidMenuBarIcons());
    EXPECT_FALSE(page->launchAtLogin());
}

TEST_F(GeneralPageTest, ALanguageChoiceStoresItsCodeAndRelabelsWhileTheNamesStay) {
    page->chooseLanguage("de");
    EXPECT_EQ(settings->storedValue("appLanguage"), JSONValue("de"));
    EXPECT_EQ(page->languageIndex(), 4);
    EXPECT_GT(changes, 0) << "the page redraws";
    EXPECT_EQ(page->displayOptions().front().title, "Automatisch");
    page->chooseLanguage("fr");
    EXPECT_EQ(titles(page->languageOptions()),
              (std::vector<std::string>{"Système", "English", "简体中文", "繁體中文", "Deutsch", "日本語",
                                        "한국어", "Türkçe", "Español", "Français"}))
        << "only System is looked up";

    page->chooseLanguage("system");
    EXPECT_EQ(settings->storedValue("appLanguage"), JSONValue("system")) << "itself, not what it resolves to";
    EXPECT_EQ(page->displayOptions().front().title, "Auto");

    // A code the page does not offer selects no row, and a pick of one is refused.
    l10n.setLanguage("xx");
    EXPECT_EQ(page->languageIndex(), -1);
    page->chooseLanguage("klingon");
    EXPECT_EQ(l10n.language(), "xx");
}

TEST_F(GeneralPageTest, DisplayRowsFollowTheScreensAndAnUnknownChoiceSelectsNothingAndStays) {
    EXPECT_EQ(page->displayOptions(), (std::vector<GeneralPage::Option>{
                                          {"auto", "Auto"}, {"screen_0", "DUMMY0"}, {"screen_1", "DUMMY1"}}));
    page->chooseDisplay("screen_1");
    EXPECT_EQ(settings->storedValue("displayChoice"), JSONValue("screen_1"));
    EXPECT_EQ(page->displayIndex(), 2);

    // The second screen goes: its choice names none now and is kept.
    screens.pop_back();
    EXPECT_EQ(page->displayIndex(), -1);
    EXPECT_EQ(settings->storedValue("displayChoice"), JSONValue("screen_1"));
    settings->setValue("displayChoice", "screen_01");
    EXPECT_EQ(page->displayIndex(), -1) << "no leading zeros";
    screens.clear();
    EXPECT_EQ(page->displayOptions().size(), 1u);
}

TEST_F(GeneralPageTest, AScreenIsLabelledBuiltInByItsConnectorElseByItsMakerAndModelElseItsName) {
    struct Case {
        SettingsScreen screen;
        const char* label;
    };
    const Case cases[] = {
        {{"eDP-1", "BOE", "0x0BCA"}, "Built-in Display"},
        {{"LVDS1", "", ""}, "Built-in Display"},
        {{"DSI-1", "", ""}, "Built-in Display"},
        {{"HDMI-1", "Dell Inc.", "DELL U2720Q"}, "Dell Inc. DELL U2720Q"},
        {{"DP-2", "", "LG HDR 4K"}, "LG HDR 4K"},
        {{"DP-3", "Samsung", ""}, "Samsung"},
        {{"VIRTUAL1", "", ""}, "VIRTUAL1"},
        {{"HDMI-eDP", "", ""}, "HDMI-eDP"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(GeneralPage::screenLabel(each.screen, l10n), each.label) << each.screen.name;
    l10n.setLanguage("de");
    EXPECT_EQ(GeneralPage::screenLabel({"eDP-1", "", ""}, l10n), "Integriertes Display");
}

TEST_F(GeneralPageTest, DragOffResetsTheOffsetEveryTimeAndOnWritesNothingMore) {
    page->setAllowHorizontalDrag(true);
    settings->setValue("panelHorizontalOffset", 120.5);
    page->setAllowHorizontalDrag(false);
    EXPECT_EQ(settings->storedValue("panelHorizontalOffset"), JSONValue(0.0));
    EXPECT_EQ(settings->storedValue("allowHorizontalDrag"), JSONValue(false));

    // Off again over an offset already 0.0 still writes it; on leaves the offset alone.
    int offsetWrites = 0;
    const auto observer = settings->observeKey("panelHorizontalOffset", [&] { ++offsetWrites; });
    page->setAllowHorizontalDrag(false);
    EXPECT_EQ(offsetWrites, 1);
    page->setAllowHorizontalDrag(true);
    EXPECT_EQ(offsetWrites, 1);
    EXPECT_TRUE(page->allowHorizontalDrag());
    settings->removeKeyObserver(observer);

    page->setAvoidMenuBarIcons(false);
    EXPECT_EQ(settings->storedValue("avoidMenuBarIcons"), JSONValue(false));
}

TEST_F(GeneralPageTest, TheLoginSwitchShowsWhatTheSystemReadsBackAfterEachChange) {
    loginEntry = true;
    page = make();
    EXPECT_TRUE(page->launchAtLogin()) << "seeded from the system";
    page->setLaunchAtLogin(false);
    EXPECT_FALSE(page->launchAtLogin());

    // The system refuses: the switch returns to what it reads, not where the user put it.
    loginRefuses = true;
    page->setLaunchAtLogin(true);
    EXPECT_FALSE(page->launchAtLogin());
    EXPECT_EQ(loginWrites, (std::vector<bool>{false, true}));
    EXPECT_FALSE(settings->storedValue("launchAtLogin")) << "no stored setting";
}

} // namespace
} // namespace vidav
