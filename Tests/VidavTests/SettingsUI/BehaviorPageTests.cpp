// The Behaviour page's state over a store of its own: its first run, the rows that show only under another
// switch, the snapped sliders and their texts in two locales, stored values no option offers, and that it
// follows writes made elsewhere.
#include "Vidav/SettingsUI/BehaviorPage.h"

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

struct BehaviorPageTest : ::testing::Test {
    std::unique_ptr<BehaviorPage> open(std::string locale = "en_US.UTF-8") {
        auto page = std::make_unique<BehaviorPage>(
            BehaviorPage::Services{l10n, defaults, {}, &reduceMotion, std::move(locale)});
        page->setOnChange([this] { ++changes; });
        return page;
    }
    std::string optionTitle(int index) const {
        return index < 0 ? ""
                         : l10n[BehaviorPage::rotationIntervals[static_cast<std::size_t>(index)].titleKey];
    }

    InMemorySettingsBackend defaults;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    ReduceMotionSetting reduceMotion;
    int changes = 0;
};

TEST_F(BehaviorPageTest, FirstRunShowsTheInitialStateAndWritesNothing) {
    auto page = open();
    struct Expected {
        const char* key;
        bool on;
    };
    for (const Expected each :
         {Expected{"hideInFullscreen", true}, Expected{"collapseOnMouseLeave", true},
          Expected{"hideWhenNoSession", false}, Expected{"autoCollapseAfterSessionJump", false},
          Expected{"dismissOnOutsideClick", true}, Expected{"hapticOnHover", false},
          Expected{"conversationWellEnabled", true}, Expected{"conversationWellOnAskRows", true},
          Expected{"conversationWellHover", false}})
        EXPECT_EQ(page->isOn(each.key), each.on) << each.key;
    EXPECT_FALSE(page->showsHapticIntensity());
    EXPECT_EQ(l10n[page->idle().options()[static_cast<std::size_t>(5)].titleKey], "6 hours");
    EXPECT_EQ(page->idle().selection(), 360);
    EXPECT_EQ(page->decay().selection(), 12);
    EXPECT_EQ(optionTitle(page->rotationIndex()), "5 seconds");
    EXPECT_TRUE(page->showsPreviewRows());
    EXPECT_EQ(page->previewHeight(), 140);
    EXPECT_EQ(page->previewHeightText(), "140 pt");
    EXPECT_FALSE(page->showsDwell());
    EXPECT_FALSE(page->reduceMotion());
    EXPECT_EQ(defaults.storedValue("sessionCleanupCustomArmed"), std::nullopt);
    EXPECT_EQ(defaults.storedValue("hideInFullscreen"), std::nullopt);

    // The page's initial values are the registered ones the rest of the application reads.
    InMemorySettingsBackend registered;
    registered.registerDefaults(SettingsManager::registeredDefaults());
    for (const BehaviorPage::Switch& each : BehaviorPage::switches)
        EXPECT_EQ(registered.boolean(std::string(each.key)).value_or(false), each.initial) << each.key;

    page->setOn("hapticOnHover", true);
    EXPECT_TRUE(page->showsHapticIntensity());
    EXPECT_EQ(l10n[BehaviorPage::hapticIntensities[static_cast<std::size_t>(page->hapticIntensityIndex())]
                       .titleKey],
              "Light");
    page->chooseHapticIntensity(3);
    page->setOn("hapticOnHover", false);
    EXPECT_FALSE(page->showsHapticIntensity());
    EXPECT_EQ(defaults.integer("hapticIntensity"), 3) << "hiding keeps the intensity";
}

TEST_F(BehaviorPageTest, SlidersStoreSnappedValuesAndTheirTextsFollowTheLocale) {
    auto page = open();
    page->movePreviewHeight(147.6);
    EXPECT_EQ(defaults.number("conversationWellHeight"), 150.0);
    EXPECT_EQ(page->previewHeightText(), "150 pt");
    page->movePreviewHeight(144.9);
    EXPECT_EQ(defaults.number("conversationWellHeight"), 140.0);
    page->movePreviewHeight(145);
    EXPECT_EQ(defaults.number("conversationWellHeight"), 150.0) << "halves away from zero";

    page->setOn("conversationWellHover", true);
    EXPECT_TRUE(page->showsDwell());
    page->moveHoverDelay(0.84);
    EXPECT_DOUBLE_EQ(*defaults.number("conversationWellDwell"), 0.8);
    EXPECT_EQ(page->hoverDelayText(), "0.8 s");
    EXPECT_EQ(open("de_DE.UTF-8")->hoverDelayText(), "0,8 s");
    EXPECT_EQ(open("fr")->hoverDelayText(), "0,8 s");
    EXPECT_EQ(open("C")->hoverDelayText(), "0.8 s");

    // A value written by hand outside the slider's range shows as it is; bad slider reports store nothing.
    defaults.setValue("conversationWellHeight", 1234.4);
    EXPECT_EQ(page->previewHeightText(), "1234 pt");
    page->movePreviewHeight(std::nan(""));
    EXPECT_EQ(defaults.number("conversationWellHeight"), 1234.4);
    page->moveHoverDelay(9);
    EXPECT_DOUBLE_EQ(*defaults.number("conversationWellDwell"), 2.0);

    // The preview off hides its rows and keeps their values.
    page->setOn("conversationWellEnabled", false);
    EXPECT_FALSE(page->showsPreviewRows());
    EXPECT_FALSE(page->showsDwell());
    page->setOn("conversationWellEnabled", true);
    EXPECT_TRUE(page->showsDwell());
    EXPECT_EQ(defaults.number("conversationWellHeight"), 1234.4);
}

TEST_F(BehaviorPageTest, StoredValuesNoOptionOffersSelectNothingAndStay) {
    defaults.setValue("rotationInterval", 7);
    defaults.setValue("hapticIntensity", 9);
    defaults.setValue("returnWindowHours", 5);
    auto page = open();
    EXPECT_EQ(page->rotationIndex(), -1);
    EXPECT_EQ(page->hapticIntensityIndex(), -1);
    EXPECT_EQ(page->visibility().returnWindowIndex(), -1);
    EXPECT_EQ(defaults.integer("rotationInterval"), 7);
    EXPECT_EQ(defaults.integer("hapticIntensity"), 9);
    EXPECT_EQ(defaults.integer("returnWindowHours"), 5);
    page->chooseRotation(8);
    EXPECT_EQ(optionTitle(page->rotationIndex()), "8 seconds");

    // A value of the wrong type reads as the initial one and is not rewritten either.
    defaults.setValue("hideInFullscreen", "yes");
    EXPECT_TRUE(page->isOn("hideInFullscreen"));
    EXPECT_EQ(defaults.string("hideInFullscreen"), "yes");
    page->setOn("notABehaviourKey", true);
    EXPECT_EQ(defaults.storedValue("notABehaviourKey"), std::nullopt);
}

TEST_F(BehaviorPageTest, FollowsWritesMadeElsewhereAndReduceMotionUntilClosed) {
    auto page = open();
    changes = 0;
    defaults.setValue("hideWhenNoSession", true);
    EXPECT_TRUE(page->isOn("hideWhenNoSession"));
    EXPECT_GE(changes, 1);
    // Another hand stores a value no preset has: the idle editor comes into view with it.
    defaults.setValue("sessionTimeout", 90);
    EXPECT_TRUE(page->idle().editorShown());
    EXPECT_EQ(page->idle().staged().hours(), 2);
    EXPECT_EQ(page->idle().readout(l10n), "90 min");
    changes = 0;
    reduceMotion.setReduceMotion(true);
    EXPECT_TRUE(page->reduceMotion());
    EXPECT_EQ(changes, 1);

    page.reset();
    changes = 0;
    defaults.setValue("hideWhenNoSession", false);
    reduceMotion.setReduceMotion(false);
    EXPECT_EQ(changes, 0) << "a closed page hears nothing";
}

TEST(BehaviorPageDecimalMarkTests, LanguagesThatWriteADecimalCommaGetOne) {
    struct Case {
        const char* locale;
        const char* mark;
    };
    for (const Case each :
         {Case{"de_DE.UTF-8", ","}, Case{"tr_TR", ","}, Case{"es", ","}, Case{"en_GB.UTF-8", "."},
          Case{"ja_JP.UTF-8", "."}, Case{"zh_TW", "."}, Case{"C", "."}, Case{"", "."}, Case{"de@euro", ","}})
        EXPECT_EQ(BehaviorPage::decimalMark(each.locale), each.mark) << each.locale;
}

} // namespace
} // namespace vidav
