// The pill rule on its own: counts, caps, the age of the oldest pinned card, and the idle reason.
#include "ZovirOrez/Status/CollapsedPill.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/EnglishPanelStrings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;

const TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 9h;

SessionSummary active(std::int64_t count) {
    SessionSummary summary;
    summary.activeSessionCount = count;
    return summary;
}

TEST(CollapsedPillRule, PinnedCardsNeedYouCappedAtNineWithTheOldestAge) {
    struct Case {
        int pinned;
        std::optional<TimePoint> oldest;
        std::int64_t activeCount;
        PillDisplay expected;
    };
    const Case cases[] = {
        {1, std::nullopt, 0, {"1 NEEDS YOU", PillTone::needsYou}},
        {9, std::nullopt, 0, {"9 NEED YOU", PillTone::needsYou}},
        {10, std::nullopt, 0, {"9+ NEED YOU", PillTone::needsYou}},
        {250, std::nullopt, 0, {"9+ NEED YOU", PillTone::needsYou}},
        // The age rounds to whole minutes, halves up: 29 s is still under a minute, 30 s reads "1m".
        {2, now - 29s, 0, {"2 NEED YOU \u00b7 <1m", PillTone::needsYou}},
        {2, now - 30s, 0, {"2 NEED YOU \u00b7 1m", PillTone::needsYou}},
        {2, now - 100h, 0, {"2 NEED YOU \u00b7 99h+", PillTone::needsYou}},
        // Pinned cards win over active ones.
        {1, std::nullopt, 5, {"1 NEEDS YOU", PillTone::needsYou}},
        // Without pinned cards the active count speaks quietly, uncapped, and the date is not read.
        {0, now - 30s, 3, {"3 working", PillTone::quiet}},
        {0, std::nullopt, 42, {"42 working", PillTone::quiet}},
        {-1, now - 30s, 0, {std::nullopt, PillTone::quiet}},
        {0, std::nullopt, 0, {std::nullopt, PillTone::quiet}},
        {0, std::nullopt, -2, {std::nullopt, PillTone::quiet}},
    };
    const EnglishPanelStrings strings;
    for (const auto& c : cases) {
        const PillDisplay pill =
            CollapsedPill::collapsedPillDisplay(active(c.activeCount), c.pinned, c.oldest, now, strings);
        EXPECT_EQ(pill, c.expected) << c.pinned << " pinned, " << c.activeCount << " active: got "
                                    << pill.text.value_or("(none)");
    }
}

TEST(CollapsedPillRule, NoTextAndAnEmptyTextAreDifferentPills) {
    EXPECT_NE((PillDisplay{std::nullopt, PillTone::quiet}), (PillDisplay{"", PillTone::quiet}));
    EXPECT_NE((PillDisplay{"3 working", PillTone::quiet}), (PillDisplay{"3 working", PillTone::needsYou}));
}

class CollapsedPillLocalised : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>()); }
    void TearDown() override {
        L10n::shared().setLanguage("system");
        SettingsStore::setDefaultsOverride(nullptr);
    }
};

TEST_F(CollapsedPillLocalised, ThePluralFlagPicksTheKeyEvenWhereBothFormsReadAlike) {
    const L10nPanelStrings strings;
    L10n::shared().setLanguage("de");
    EXPECT_EQ(CollapsedPill::collapsedPillDisplay(active(0), 1, std::nullopt, now, strings).text,
              "1 BRAUCHT DICH");
    EXPECT_EQ(CollapsedPill::collapsedPillDisplay(active(0), 12, std::nullopt, now, strings).text,
              "9+ BRAUCHEN DICH");
    L10n::shared().setLanguage("ja");
    EXPECT_EQ(CollapsedPill::collapsedPillDisplay(active(0), 1, std::nullopt, now, strings).text,
              L10n::shared().format("pill_needs_you_one", {"1"}));
    EXPECT_EQ(CollapsedPill::collapsedPillDisplay(active(0), 3, std::nullopt, now, strings).text,
              L10n::shared().format("pill_needs_you_many", {"3"}));
    EXPECT_EQ(CollapsedPill::collapsedPillDisplay(active(4), 0, std::nullopt, now, strings).text,
              L10n::shared().format("pill_working", {"4"}));
}

TEST(PillMetricsReservation, IsTheMeasuredWidthPlusTenAndTenForNothing) {
    const PillMetrics::TextWidth sevenPerCharacter = [](std::string_view text) {
        return 7.0 * static_cast<double>(text.size());
    };
    EXPECT_EQ(PillMetrics::reservation("", sevenPerCharacter), 10);
    EXPECT_EQ(PillMetrics::reservation("abc", sevenPerCharacter), 31);
    EXPECT_EQ(PillMetrics::reservation("abc", nullptr), 10);
}

TEST(IdlePanelReasonRule, OnlyARunningUnwatchedChatAppIsNotWatching) {
    EXPECT_EQ(deriveIdlePanelReason(true, false), IdlePanelReason::claudeAppNotWatched);
    EXPECT_EQ(deriveIdlePanelReason(true, true), IdlePanelReason::nothingRunning);
    EXPECT_EQ(deriveIdlePanelReason(false, false), IdlePanelReason::nothingRunning);
    EXPECT_EQ(deriveIdlePanelReason(false, true), IdlePanelReason::nothingRunning);
}

} // namespace
} // namespace vidav
