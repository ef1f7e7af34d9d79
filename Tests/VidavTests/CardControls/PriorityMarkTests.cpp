#include "Vidav/CardControls/CardControlLooks.h"
#include "Vidav/CardControls/PriorityMark.h"
#include "Vidav/L10n/L10n.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;

TEST(PriorityMarkTest, MotionFramesFollowTheSettleAndBreathCurves) {
    struct Case {
        std::optional<PriorityMarkMotion> motion;
        PriorityMarkFrame frame;
    };
    const std::vector<Case> cases{
        {std::nullopt, {1, 1}},
        {PriorityMarkMotion::settle(0), {0, 1.35}},
        {PriorityMarkMotion::settle(-1), {0, 1.35}},
        {PriorityMarkMotion::settle(1), {1, 1}},
        {PriorityMarkMotion::settle(7), {1, 1}},
        {PriorityMarkMotion::settle(0.5), {0.875, 1.04375}},
        {PriorityMarkMotion::breath(0), {0.55, 1}},
        {PriorityMarkMotion::breath(1), {0.55, 1}},
        {PriorityMarkMotion::breath(0.5), {1.0, 1}},
        {PriorityMarkMotion::breath(0.25), {0.775, 1}},
    };
    for (const Case& c : cases) {
        const PriorityMarkFrame frame = PriorityMarkStyle::frame(c.motion);
        EXPECT_NEAR(frame.opacity, c.frame.opacity, 1e-9) << (c.motion ? c.motion->t : -99);
        EXPECT_NEAR(frame.scale, c.frame.scale, 1e-9) << (c.motion ? c.motion->t : -99);
    }
}

TEST(PriorityMarkTest, SeatsDifferByGapAndMetaSeatsAreEqual) {
    EXPECT_NE(PriorityMarkSeat::beforeWord(4), PriorityMarkSeat::beforeWord(5));
    EXPECT_NE(PriorityMarkSeat::beforeWord(4), PriorityMarkSeat::afterWord(4));
    EXPECT_EQ(PriorityMarkSeat::meta(), PriorityMarkSeat::meta());
    EXPECT_NE(PriorityMarkStyle::shipped, PriorityMarkStyle::shippedMeta);
}

TEST(PriorityMarkTest, OnlyAnEntryWithoutReducedMotionAnimates) {
    EXPECT_TRUE(PriorityMarkStyle::entryAnimates(false, true, false));
    EXPECT_FALSE(PriorityMarkStyle::entryAnimates(false, true, true));
    EXPECT_FALSE(PriorityMarkStyle::entryAnimates(true, false, false)) << "leaving is never animated";
    EXPECT_FALSE(PriorityMarkStyle::entryAnimates(true, true, false));
}

TEST(CardControlLooksTest, HiddenControlsKeepASeatOnlyWhenAsked) {
    using CardControlLooks::ControlForm;
    EXPECT_EQ(CardControlLooks::dismissForm(false, true), ControlForm::emptySeat);
    EXPECT_EQ(CardControlLooks::dismissForm(false, false), ControlForm::absent);
    EXPECT_EQ(CardControlLooks::priorityForm(true, false, false), ControlForm::shown)
        << "a marked card shows its mark without hover";
    EXPECT_EQ(CardControlLooks::groupArchiveForm(true, false), ControlForm::absent);
    EXPECT_EQ(CardControlLooks::pinForm(false, false, false, true), ControlForm::emptySeat);
    EXPECT_EQ(CardControlLooks::pinForm(false, false, true, false), ControlForm::shown);
}

TEST(CardControlLooksTest, InksFollowTheMarkThePinAndThePointer) {
    EXPECT_EQ(CardControlLooks::priorityInk(true, false), VidavTheme::parked);
    EXPECT_EQ(CardControlLooks::priorityInk(true, true), VidavTheme::parked);
    EXPECT_EQ(CardControlLooks::priorityInk(false, true), VidavTheme::textPrimary);
    EXPECT_EQ(CardControlLooks::pinInk(false, true, true, true), VidavTheme::textPrimary);
    EXPECT_EQ(CardControlLooks::pinInk(false, true, false, true), VidavTheme::textSecondary)
        << "only the compact pin brightens under the pointer";
    EXPECT_EQ(CardControlLooks::pinInk(false, false, false, false), VidavTheme::textTertiary);
    EXPECT_EQ(CardControlLooks::pinInk(true, false, false, false), VidavTheme::textPrimary);
}

TEST(CardControlLooksTest, TheAgeLineReadsTheCompactElapsedTime) {
    L10n l10n([] { return std::vector<std::string>{"en"}; });
    const TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};
    EXPECT_EQ(CardControlLooks::agoLine({"a", "A", now - 20s}, now, l10n), "Archived <1m ago");
    EXPECT_EQ(CardControlLooks::agoLine({"a", "A", now - 200h}, now, l10n), "Archived 99h+ ago");
    EXPECT_EQ(CardControlLooks::agoLine({"a", "A", std::nullopt}, now, l10n), std::nullopt);
}

} // namespace
} // namespace vidav
