// The Focus page over a settings store: the first run, the rule that keeps one focus kind on, the retention
// options with a stored value none offers kept, and a write made elsewhere redrawing the page.
#include "Vidav/SettingsUI/FocusPage.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

class FocusPageTest : public ::testing::Test {
protected:
    FocusPageTest() {
        SettingsManager::registerDefaults(settings);
        page.setOnChange([this] { ++changes; });
    }

    /// Which of working, pending, priority can be changed now.
    std::vector<bool> enabledKinds() const {
        std::vector<bool> enabled;
        for (const auto& kind : FocusPage::focusSwitches)
            enabled.push_back(page.isEnabled(kind.key));
        return enabled;
    }

    InMemorySettingsBackend settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    FocusPage page{{l10n, settings}};
    int changes = 0;
};

TEST_F(FocusPageTest, AFirstRunShowsEveryChipWorkingAndPriorityAndOneWeek) {
    for (const char* chip : {"panelChipPending", "panelChipIdle", "panelChipDone", "panelChipParked"})
        EXPECT_TRUE(page.isOn(chip)) << chip;
    EXPECT_TRUE(page.isOn("panelFocusShowsWorking"));
    EXPECT_FALSE(page.isOn("panelFocusShowsPending"));
    EXPECT_TRUE(page.isOn("panelFocusShowsPriority"));
    EXPECT_EQ(page.retentionTitles().at(static_cast<std::size_t>(page.retentionIndex())), "1 week");
    EXPECT_EQ(enabledKinds(), (std::vector<bool>{true, true, true}));
}

TEST_F(FocusPageTest, TheLastFocusKindOnCannotBeSwitchedOff) {
    page.setOn("panelFocusShowsPriority", false);
    EXPECT_EQ(enabledKinds(), (std::vector<bool>{false, true, true})) << "only Working is on";
    page.setOn("panelFocusShowsWorking", false);
    EXPECT_TRUE(page.isOn("panelFocusShowsWorking")) << "a flip of the disabled switch is refused";

    page.setOn("panelFocusShowsPending", true);
    EXPECT_EQ(enabledKinds(), (std::vector<bool>{true, true, true}));
    page.setOn("panelFocusShowsWorking", false);
    EXPECT_EQ(enabledKinds(), (std::vector<bool>{true, false, true})) << "now Pending is the last";

    // Written elsewhere: the rule reads the store afresh, and the page hears it.
    const int before = changes;
    settings.setValue("panelFocusShowsPriority", true);
    EXPECT_GT(changes, before);
    EXPECT_EQ(enabledKinds(), (std::vector<bool>{true, true, true}));
    // The chip switches have no such rule.
    for (const char* chip : {"panelChipPending", "panelChipIdle", "panelChipDone", "panelChipParked"})
        page.setOn(chip, false);
    EXPECT_FALSE(page.isOn("panelChipParked"));
    EXPECT_TRUE(page.isEnabled("panelChipParked"));
    EXPECT_FALSE(page.isEnabled("somethingElse"));
}

TEST_F(FocusPageTest, RetentionOptionsStoreTheirHoursAndAnUnofferedValueSelectsNothingAndStays) {
    EXPECT_EQ(page.retentionTitles(),
              (std::vector<std::string>{"1 day", "3 days", "1 week", "2 weeks", "1 month", "Never"}));
    std::vector<long long> stored;
    for (const int hours : {24, 72, 168, 336, 720, 0}) {
        page.chooseRetention(hours);
        stored.push_back(settings.integer("archiveRetentionHours").value_or(-1));
    }
    EXPECT_EQ(stored, (std::vector<long long>{24, 72, 168, 336, 720, 0}));
    EXPECT_EQ(page.retentionIndex(), 5);

    settings.setValue("archiveRetentionHours", 12);
    EXPECT_EQ(page.retentionIndex(), -1);
    EXPECT_EQ(settings.storedValue("archiveRetentionHours"), JSONValue(12));
    page.chooseRetention(13);
    EXPECT_EQ(settings.storedValue("archiveRetentionHours"), JSONValue(12)) << "no option, no write";
}

} // namespace
} // namespace vidav
