// The Appearance page's state over a store of its own: its first run, the stored height mode it cannot read,
// the sliders' rounding and clamping, the custom height kept across modes, the pickers, the unregistered
// switches, the density choice, the miniature's scale and the sample card's decisions.
#include "Vidav/SettingsUI/AppearancePage.h"

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/AppearancePreview.h"
#include "Vidav/SettingsUI/PillDensityFixture.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

struct AppearancePageTest : ::testing::Test {
    std::unique_ptr<AppearancePage> open() {
        auto page = std::make_unique<AppearancePage>(AppearancePage::Services{l10n, defaults, &reduceMotion});
        page->setOnChange([this] { ++changes; });
        return page;
    }
    std::string shownIndex(const std::vector<std::string>& titles, int index) const {
        return index < 0 ? "<none>" : titles.at(static_cast<std::size_t>(index));
    }

    InMemorySettingsBackend defaults;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    ReduceMotionSetting reduceMotion;
    int changes = 0;
};

TEST_F(AppearancePageTest, FirstRunShowsTheInitialValuesAndWritesNothing) {
    auto page = open();
    EXPECT_EQ(shownIndex(page->titles(AppearancePage::visibleSessionOptions), page->visibleSessionsIndex()),
              "5");
    EXPECT_EQ(page->widthScaleText(), "100%");
    EXPECT_EQ(page->heightMode(), NotchHeightMode::matchNotch);
    EXPECT_EQ(l10n[AppearancePage::heightModeTitles[static_cast<std::size_t>(page->heightMode())]],
              "Standard height");
    EXPECT_FALSE(page->showsCustomHeight());
    for (const char* key :
         {"showModelTag", "showTimeTag", "showSubagentsBox", "subDotsUnderCreature", "stageNiche"})
        EXPECT_TRUE(page->isOn(key)) << key;
    EXPECT_FALSE(page->isOn("showDeveloperDetails"));
    EXPECT_EQ(shownIndex(page->titles(AppearancePage::fontSizeOptions), page->fontSizeIndex()),
              "11pt (Default)");
    EXPECT_EQ(shownIndex(page->titles(AppearancePage::lineOptions), page->lineIndex()), "1 line (default)");
    EXPECT_TRUE(page->detailed());
    EXPECT_EQ(page->customHeightText(), "37 pt");
    for (const char* key : {"showToolStatus", "notchHeightMode", "collapsedWidthScale",
                            "subDotsUnderCreature", "maxVisibleSessions", "customNotchHeight"})
        EXPECT_FALSE(defaults.storedValue(key)) << key;
    EXPECT_EQ(changes, 0);
}

TEST_F(AppearancePageTest, AHeightModeItCannotReadShowsMatchNotchAndStaysStored) {
    for (const JSONValue& stored : {JSONValue("auto"), JSONValue(""), JSONValue(3), JSONValue(nullptr)}) {
        defaults.setValue("notchHeightMode", stored);
        auto page = open();
        EXPECT_EQ(page->heightMode(), NotchHeightMode::matchNotch) << stored.dump();
        EXPECT_FALSE(page->showsCustomHeight()) << stored.dump();
        EXPECT_EQ(defaults.storedValue("notchHeightMode"), stored);
    }
    auto page = open();
    page->chooseHeightMode(NotchHeightMode::matchMenuBar);
    EXPECT_EQ(defaults.string("notchHeightMode"), "matchMenuBar");
}

TEST_F(AppearancePageTest, TheWidthSliderStoresWholePercentagesWithinItsRange) {
    auto page = open();
    struct Case {
        double moved;
        long long stored;
        const char* shown;
    };
    for (const Case each :
         {Case{49.6, 50, "50%"}, Case{150.4, 150, "150%"}, Case{87.5, 88, "88%"}, Case{87.49, 87, "87%"},
          Case{-300, 50, "50%"}, Case{1e300, 150, "150%"}, Case{100.5, 101, "101%"}}) {
        page->moveWidthScale(each.moved);
        EXPECT_EQ(defaults.storedValue("collapsedWidthScale"), JSONValue(each.stored)) << each.moved;
        EXPECT_EQ(page->widthScaleText(), each.shown) << each.moved;
    }
    // Nothing a slider can hand over that is not a number is stored.
    page->moveWidthScale(std::numeric_limits<double>::quiet_NaN());
    page->moveWidthScale(std::numeric_limits<double>::infinity());
    EXPECT_EQ(defaults.integer("collapsedWidthScale"), 101);
}

TEST_F(AppearancePageTest, TheCustomHeightRoundsAndComesBackAfterAnotherMode) {
    auto page = open();
    page->chooseHeightMode(NotchHeightMode::custom);
    EXPECT_TRUE(page->showsCustomHeight());
    page->moveCustomHeight(37.5);
    EXPECT_EQ(defaults.storedValue("customNotchHeight"), JSONValue(38.0));
    EXPECT_EQ(page->customHeightText(), "38 pt");
    page->chooseHeightMode(NotchHeightMode::matchMenuBar);
    EXPECT_FALSE(page->showsCustomHeight());
    EXPECT_EQ(defaults.number("customNotchHeight"), 38.0);
    page->chooseHeightMode(NotchHeightMode::custom);
    EXPECT_EQ(page->customHeightText(), "38 pt");

    page->moveCustomHeight(2);
    EXPECT_EQ(defaults.number("customNotchHeight"), 15.0);
    page->moveCustomHeight(60.4);
    EXPECT_EQ(defaults.number("customNotchHeight"), 60.0);
    // A height stored elsewhere out of the slider's range is shown as it is and never rewritten.
    defaults.setValue("customNotchHeight", 99.5);
    EXPECT_EQ(page->customHeightText(), "100 pt");
    EXPECT_EQ(defaults.number("customNotchHeight"), 99.5);
}

TEST_F(AppearancePageTest, PickersStoreTheirValuesAndShowNoneForAValueNoOptionOffers) {
    auto page = open();
    page->chooseLines(4);
    EXPECT_EQ(defaults.storedValue("aiMessageLines"), JSONValue(0));
    EXPECT_EQ(shownIndex(page->titles(AppearancePage::lineOptions), page->lineIndex()), "No limit");
    page->chooseVisibleSessions(4);
    EXPECT_EQ(defaults.storedValue("maxVisibleSessions"), JSONValue(99));
    EXPECT_EQ(shownIndex(page->titles(AppearancePage::visibleSessionOptions), page->visibleSessionsIndex()),
              "Up to 99");
    page->chooseFontSize(3);
    EXPECT_EQ(defaults.storedValue("contentFontSize"), JSONValue(13));
    EXPECT_EQ(shownIndex(page->titles(AppearancePage::fontSizeOptions), page->fontSizeIndex()), "13pt");

    // Out of range: nothing is written.
    page->chooseLines(5);
    page->chooseFontSize(-1);
    EXPECT_EQ(defaults.integer("aiMessageLines"), 0);
    EXPECT_EQ(defaults.integer("contentFontSize"), 13);

    defaults.setValue("maxVisibleSessions", 7);
    EXPECT_EQ(page->visibleSessionsIndex(), -1);
    EXPECT_EQ(defaults.integer("maxVisibleSessions"), 7);
}

TEST_F(AppearancePageTest, SwitchesNeverWrittenStoreFalseAndWritesElsewhereAreFollowed) {
    auto page = open();
    page->setOn("subDotsUnderCreature", false);
    EXPECT_EQ(defaults.storedValue("subDotsUnderCreature"), JSONValue(false));
    EXPECT_FALSE(page->isOn("subDotsUnderCreature"));
    EXPECT_EQ(changes, 1);
    // Not a key of the page: nothing is written.
    page->setOn("hideInFullscreen", false);
    EXPECT_FALSE(defaults.storedValue("hideInFullscreen"));

    for (const char* key : {"stageNiche", "showToolStatus", "collapsedWidthScale", "notchHeightMode",
                            "customNotchHeight", "contentFontSize", "aiMessageLines", "maxVisibleSessions"}) {
        const int before = changes;
        defaults.setValue(key, JSONValue(false));
        EXPECT_EQ(changes, before + 1) << key;
    }
    reduceMotion.setReduceMotion(true);
    EXPECT_TRUE(page->reduceMotion());
}

TEST_F(AppearancePageTest, TheDensityChoiceStoresEveryClickAndTheSelectedOneAgainChangesNothing) {
    auto page = open();
    EXPECT_TRUE(page->detailed());
    page->chooseDetailed(false);
    EXPECT_EQ(defaults.storedValue("showToolStatus"), JSONValue(false));
    EXPECT_FALSE(page->detailed());
    page->chooseDetailed(false);
    EXPECT_EQ(defaults.storedValue("showToolStatus"), JSONValue(false));
    EXPECT_FALSE(page->detailed());
}

TEST(PillDensityFixtureScale, FitsTheEstimatedPanelIntoTheStrip) {
    const PillDensityFixture::Geometry notched{true, 200, 1440};
    EXPECT_NEAR(PillDensityFixture::estimate(notched, 100), 406, 1e-9);
    struct Case {
        double band;
        double scale;
    };
    for (const Case each : {Case{440, 400.0 / 406}, Case{300, 260.0 / 406}, Case{200, 0.5}, Case{500, 1},
                            Case{0, 1}, Case{-10, 1}, Case{std::numeric_limits<double>::quiet_NaN(), 1}})
        EXPECT_NEAR(PillDensityFixture::scale(each.band, notched, 100), each.scale, 1e-9) << each.band;
    EXPECT_NEAR(PillDensityFixture::scale(440, notched, 100), 0.985, 1e-3);
    EXPECT_NEAR(PillDensityFixture::scale(300, notched, 100), 0.640, 1e-3);

    // A zidize never narrower than the notch; a stored width out of range counts as its bound.
    EXPECT_EQ(PillDensityFixture::estimate(notched, 50), PillDensityFixture::estimate(notched, 100));
    EXPECT_EQ(PillDensityFixture::estimate(notched, -5000), PillDensityFixture::estimate(notched, 50));
    const PillDensityFixture::Geometry plain{false, 180, 1920};
    EXPECT_NEAR(PillDensityFixture::estimate(plain, 150), 426.8, 1e-9);
    EXPECT_EQ(PillDensityFixture::estimate(plain, 900), PillDensityFixture::estimate(plain, 150));
    // A narrow screen: the panel's own width bounds the estimate.
    EXPECT_NEAR(PillDensityFixture::estimate({false, 160, 300}, 150), 260, 1e-9);

    EXPECT_EQ(PillDensityFixture::geometry(std::nullopt), (PillDensityFixture::Geometry{true, 200, 1440}));
    EXPECT_EQ(PillDensityFixture::geometry(PillDensityFixture::ScreenFacts{false, 240, 1920}),
              (PillDensityFixture::Geometry{false, 240, 1920}));
}

TEST(AppearancePreviewCard, PlacesTheDotsByTheSubagentSwitches) {
    struct Case {
        bool box;
        bool under;
        std::vector<bool> dotsUnder;
        std::vector<bool> rail;
    };
    for (const Case& each : {Case{true, true, {true, false}, {}}, Case{true, false, {}, {true, false}},
                             Case{false, true, {}, {}}, Case{false, false, {}, {}}}) {
        const AppearancePreview card{.showSubagentsBox = each.box, .subDotsUnderCreature = each.under};
        EXPECT_EQ(card.dotsUnderCreature(), each.dotsUnder) << each.box << each.under;
        EXPECT_EQ(card.railDots(), each.rail) << each.box << each.under;
        EXPECT_EQ(card.showsRail(), each.box);
    }
}

TEST(AppearancePreviewCard, TextsLinesAndTheAnimation) {
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    EXPECT_EQ(AppearancePreview::chipText(l10n), "WORKING");
    EXPECT_EQ(AppearancePreview::railText(l10n), "2 SUBAGENTS · 1/2 COMPLETED");
    EXPECT_EQ(AppearancePreview::age(), "3m");
    EXPECT_EQ((AppearancePreview{.lineLimit = 0}).replyLines(), 0);
    EXPECT_EQ((AppearancePreview{.lineLimit = -3}).replyLines(), 0);
    EXPECT_EQ((AppearancePreview{.lineLimit = 3}).replyLines(), 3);
    EXPECT_EQ((AppearancePreview{}).animationDuration(), 0.25);
    EXPECT_EQ((AppearancePreview{.reduceMotion = true}).animationDuration(), 0);

    // The page hands the card what is stored, reduce motion included.
    InMemorySettingsBackend defaults;
    ReduceMotionSetting reduceMotion;
    AppearancePage page({l10n, defaults, &reduceMotion});
    defaults.setValue("contentFontSize", 13);
    defaults.setValue("aiMessageLines", 0);
    defaults.setValue("stageNiche", false);
    reduceMotion.setReduceMotion(true);
    EXPECT_EQ(page.preview(),
              (AppearancePreview{.fontSize = 13, .lineLimit = 0, .stageNiche = false, .reduceMotion = true}));
}

} // namespace
} // namespace vidav
