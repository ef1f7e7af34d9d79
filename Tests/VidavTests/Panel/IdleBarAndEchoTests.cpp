// The idle bar's texts and buttons, and the header usage echo's choice.
#include "Vidav/AppState/AppState.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/Panel/HeaderUsageEcho.h"
#include "Vidav/Panel/NotchIconButton.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Status/CollapsedPill.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vidav {
namespace {

L10n english() {
    return L10n([] { return std::vector<std::string>{"en"}; });
}

TEST(IdleIndicatorBarTests, TheReasonExplainsItselfAndTheButtonsFollowTheSettings) {
    const L10n l10n = english();
    InMemorySettingsBackend settings;
    struct CountingActions final : PanelButtonActions {
        int settingsShown = 0;
        int terminated = 0;
        void showSettings() override { ++settingsShown; }
        void terminate() override { ++terminated; }
    } actions;
    int& settingsShown = actions.settingsShown;
    int& terminated = actions.terminated;

    auto bar = IdleIndicatorBar::make(std::nullopt, false, true, 180, l10n, settings, &actions);
    EXPECT_EQ(bar.reasonLabel, "Nothing running");
    EXPECT_EQ(bar.reasonTooltip, "Quillmere is watching. Nothing is running right now.");
    EXPECT_FALSE(bar.showsReasonAndButtons);
    EXPECT_EQ(bar.mascotOpacity, 0.5);
    EXPECT_EQ(bar.gapMinimum, 180);
    bar = IdleIndicatorBar::make(IdlePanelReason::claudeAppNotWatched, true, false, 180, l10n, settings,
                                 &actions);
    EXPECT_EQ(bar.reasonLabel, "Not watching");
    EXPECT_TRUE(bar.showsReasonAndButtons);
    EXPECT_EQ(bar.mascotOpacity, 0.9);
    EXPECT_EQ(bar.gapMinimum, 0) << "no notch, no gap";

    ASSERT_EQ(bar.buttons.size(), 3u);
    EXPECT_EQ(bar.buttons[0].icon, "speaker.slash");
    EXPECT_EQ(bar.buttons[0].accessibleName(), "Enable Sound");
    bar.buttons[0].action();
    EXPECT_EQ(settings.boolean("soundEnabled"), true);
    const auto buttons = NotchIconButton::zidizeButtons(l10n, settings, &actions);
    EXPECT_EQ(buttons[0].icon, "speaker.wave.2");
    EXPECT_EQ(buttons[0].accessibleName(), "Mute");
    buttons[0].action();
    EXPECT_EQ(settings.boolean("soundEnabled"), false);

    EXPECT_EQ(buttons[1].icon, "gearshape");
    EXPECT_EQ(buttons[1].accessibleName(), "Settings");
    buttons[1].action();
    EXPECT_EQ(buttons[2].icon, "power");
    EXPECT_EQ(buttons[2].accessibleName(), "Quit");
    buttons[2].action();
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(terminated, 1) << "Quit runs the termination path";
}

TEST(IdleIndicatorBarTests, HooksThatCannotReachThisInstanceOutrankWhatTheSweepDerived) {
    const L10n l10n = english();
    InMemorySettingsBackend settings;
    for (const auto derived : {IdlePanelReason::nothingRunning, IdlePanelReason::claudeAppNotWatched}) {
        EXPECT_EQ(idleBarReason(derived, false), derived);
        const auto bar =
            IdleIndicatorBar::make(idleBarReason(derived, true), true, false, 180, l10n, settings, nullptr);
        EXPECT_EQ(bar.reasonLabel, "Not receiving hooks");
        // It says what is wrong and what to do about it.
        EXPECT_NE(bar.reasonTooltip.find("hooks cannot reach this Quillmere"), std::string::npos);
        EXPECT_NE(bar.reasonTooltip.find("VIDAV_SOCKET_PATH"), std::string::npos);
    }
}

TEST(IdleIndicatorBarTests, AButtonWithoutATooltipHasNoName) {
    const NotchIconButton button{"gearshape", std::nullopt, {}};
    EXPECT_EQ(button.accessibleName(), "");
}

const TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours(9);

AccountMeter meter(std::string key, std::int64_t fiveHour, std::int64_t sevenDay, Duration age) {
    RateWindows windows{RateWindow{fiveHour, kNow + std::chrono::hours(2), 300},
                        RateWindow{sevenDay, kNow + std::chrono::hours(50), 10080}};
    return AccountMeter{std::move(key), std::nullopt, windows, kNow - age};
}

TEST(HeaderUsageEchoTests, TheTightestCurrentMeterIsEchoed) {
    const L10nPanelStrings strings;
    const auto fresh = std::chrono::seconds(30);
    struct Case {
        std::string name;
        std::vector<AccountMeter> meters;
        std::optional<std::string> fiveHourText;
    };
    for (const Case& c : {
             Case{"85 beats 40", {meter("a", 40, 10, fresh), meter("b", 85, 10, fresh)}, "85%"},
             Case{"the seven-day window counts",
                  {meter("a", 40, 10, fresh), meter("b", 30, 95, fresh)},
                  "30%"},
             Case{"equal pressure: the smaller key",
                  {meter("z", 80, 0, fresh), meter("m", 10, 80, fresh)},
                  "10%"},
             Case{"over the limit ties", {meter("z", 150, 0, fresh), meter("m", 100, 0, fresh)}, "100%"},
             Case{"1801 s old", {meter("a", 50, 50, std::chrono::seconds(1801))}, std::nullopt},
             Case{"1800 s old is current", {meter("a", 50, 50, std::chrono::seconds(1800))}, "50%"},
             Case{"none", {}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        const auto echoed = HeaderUsageEcho::tightest(c.meters, UsageDisplayValue::used, kNow, strings);
        EXPECT_EQ(echoed ? std::optional(echoed->fiveHourText) : std::nullopt, c.fiveHourText);
    }
}

TEST(HeaderUsageEchoTests, TheLayoutIsEmptyWhenSwitchedOffAndStaleDimsOnlyMarkAndLabels) {
    const L10nPanelStrings strings;
    const std::vector<AccountMeter> meters{meter("a", 95, 20, std::chrono::minutes(20))};
    EXPECT_FALSE(HeaderUsageEcho::layout(meters, false, kNow, strings));
    const auto stale = HeaderUsageEcho::layout(meters, true, kNow, strings);
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->display.isStale);
    EXPECT_EQ(stale->markAndLabelOpacity, 0.8);
    EXPECT_EQ(stale->fiveHourOpacity, 0.9) << "the hued figure keeps its hue's opacity";
    EXPECT_EQ(stale->sevenDayOpacity, 0.8) << "an unhued figure dims with the labels";

    const auto fresh =
        HeaderUsageEcho::layout({meter("a", 95, 20, std::chrono::seconds(5))}, true, kNow, strings);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->markAndLabelOpacity, 1.0);
    EXPECT_EQ(fresh->sevenDayOpacity, 1.0);
}

} // namespace
} // namespace vidav
