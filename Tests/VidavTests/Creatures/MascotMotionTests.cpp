// The seeded curves of mascot motion and the scene arithmetic the scenes share.
#include "Vidav/Creatures/CreatureSceneMath.h"
#include "Vidav/Creatures/MascotMotion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace vidav {
namespace {

using namespace MascotMotion;

TEST(MascotMotion, TheSeededUnitValueIsSplitMixOfIndexAndSeed) {
    EXPECT_DOUBLE_EQ(unitValue(0, 0), 0.607535);
    EXPECT_DOUBLE_EQ(unitValue(0, 0xB11), 0.114885);
    EXPECT_DOUBLE_EQ(unitValue(1, 0), 0.822465);
    // A negative index is its two's-complement pattern: defined, in range, and not the positive one's.
    const double negative = unitValue(-1, 0);
    EXPECT_GE(negative, 0);
    EXPECT_LT(negative, 1);
    EXPECT_NE(negative, unitValue(1, 0));
    EXPECT_EQ(unitValue(-1, 0), negative);
}

TEST(MascotMotion, SeedZeroBlinksAtTheWorkedMoments) {
    // Window 0 starts its blink at 2.058084 s, shut 40 % into its 0.14 s; its second one follows at 2.278084.
    EXPECT_EQ(blink(2.05, 0), 1);
    EXPECT_NEAR(blink(2.058084 + 1e-9, 0), 1, 1e-6);
    EXPECT_NEAR(blink(2.114084, 0), 0, 1e-9);
    EXPECT_NEAR(blink(2.058084 + 0.028, 0), 0.5, 1e-9);
    EXPECT_NEAR(blink(2.058084 + 0.14 - 1e-9, 0), 1, 1e-6);
    EXPECT_EQ(blink(2.25, 0), 1);
    EXPECT_NEAR(blink(2.278084 + 0.056, 0), 0, 1e-9);
    // Window 1 blinks at 6.573916 s.
    EXPECT_EQ(blink(6.57, 0), 1);
    EXPECT_NEAR(blink(6.573916 + 0.056, 0), 0, 1e-9);
}

TEST(MascotMotion, BlinkIsExactlyOneBetweenBlinksAndNeverBelowZero) {
    int shut = 0;
    for (int step = 0; step < 40'000; ++step) {
        const double t = step * 0.001;
        const double open = blink(t, 0x5EED);
        EXPECT_GE(open, 0);
        EXPECT_LE(open, 1);
        // Outside a blink the value is the literal 1, not something near it.
        if (open < 1)
            ++shut;
    }
    // Ten windows, one or two blinks of 0.14 s each: at most 280 ms of lid movement per window.
    EXPECT_GE(shut, 10 * 130);
    EXPECT_LE(shut, 10 * 281);
    EXPECT_EQ(blink(12.345, 7), blink(12.345, 7));
}

TEST(MascotMotion, TypingStrokeNamesTheBeatHoldingT) {
    EXPECT_EQ(typingStroke(-1e-9, 0.17, 0xA12).slot, -1);
    EXPECT_EQ(typingStroke(0, 0.17, 0xA12).slot, 0);
    EXPECT_EQ(typingStroke(0.17 * 5 + 0.01, 0.17, 0xA12).slot, 5);
    for (std::int64_t slot : {-3, 0, 1, 2, 40}) {
        const TypingStroke stroke = typingStroke((double(slot) + 0.5) * 0.17, 0.17, 0xA12);
        EXPECT_EQ(stroke.slot, slot);
        EXPECT_EQ(stroke.active, unitValue(slot, 0xA12) > 0.18);
    }
}

TEST(MascotMotion, TimesWithoutAWindowReadAsWindowZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {inf, -inf, nan, 1e19, -1e19, 9223372036854775808.0})
        EXPECT_EQ(windowIndex(bad), 0) << bad;
    EXPECT_EQ(windowIndex(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(windowIndex(-0.5), -1);
    // None of these is undefined behaviour, whatever they answer.
    EXPECT_EQ(typingStroke(1, 0, 1).slot, 0);
    EXPECT_EQ(typingStroke(nan, 0.17, 1).slot, 0);
    EXPECT_EQ(blink(nan, 3), 1);
    EXPECT_EQ(blink(inf, 3), 1);
}

TEST(CreatureSceneMath, LerpFollowsTheLineAndHoldsItsEnds) {
    const std::array<CreatureSceneMath::Keyframe, 3> keys{{{0.1, 2}, {0.5, 6}, {1, 0}}};
    struct Case {
        double x;
        double expected;
    };
    for (const Case& c : std::vector<Case>{{-4, 2}, {0.1, 2}, {0.3, 4}, {0.5, 6}, {0.75, 3}, {1, 0}, {7, 0}})
        EXPECT_DOUBLE_EQ(CreatureSceneMath::lerp(keys, c.x), c.expected) << c.x;
    EXPECT_EQ(CreatureSceneMath::lerp({}, 0.5), 0);
}

TEST(CreatureSceneMath, TheBreathRestsAtExactlyOneAndPeaksAtTwoPercent) {
    using CreatureSceneMath::atEaseBreathScale;
    for (double p : {0.8, 0.85, 0.999})
        EXPECT_EQ(atEaseBreathScale(p * 4.5), 1.0) << p;
    EXPECT_EQ(atEaseBreathScale(0), 1.0);
    EXPECT_NEAR(atEaseBreathScale(0.35 * 4.5), 1.02, 1e-12);
    EXPECT_NEAR(atEaseBreathScale(4.5 * 7 + 0.35 * 4.5), 1.02, 1e-9);
    for (double t = -9; t < 9; t += 0.01) {
        EXPECT_GE(atEaseBreathScale(t), 1.0);
        EXPECT_LE(atEaseBreathScale(t), 1.02 + 1e-12);
    }
}

TEST(CreatureSceneMath, WorkBounceIsThePlainBobOutsideAPauseAndWithoutACycle) {
    CreatureRhythm rhythm{3.1, 4.3, 14, 0x1234, 0x77};
    // Cycles of this seed without a pause give the plain typing bob throughout.
    int plain = 0;
    for (std::int64_t n = 0; n < 40; ++n) {
        if (MascotMotion::unitValue(n, rhythm.quirkSeed ^ 0x9D2C) > 0.3)
            continue;
        ++plain;
        for (double local = 0; local < 14; local += 0.37) {
            const double t = double(n) * 14 + local;
            EXPECT_NEAR(CreatureSceneMath::workBounce(t, rhythm), std::sin(2 * std::numbers::pi * t / 0.4),
                        1e-12);
        }
    }
    EXPECT_GT(plain, 0);
    for (double cycle : {0.0, -3.0}) {
        rhythm.workPauseCycle = cycle;
        for (double t : {0.0, 0.1, 5.05, 1e9})
            EXPECT_DOUBLE_EQ(CreatureSceneMath::workBounce(t, rhythm),
                             std::sin(2 * std::numbers::pi * t / 0.4))
                << cycle;
    }
}

TEST(CreatureSceneMath, AWorkPauseSwaysSlowlyForOnePointTwoSeconds) {
    const CreatureRhythm rhythm{3.1, 4.3, 14, 0x1234, 0x77};
    for (std::int64_t n = 0; n < 40; ++n) {
        if (MascotMotion::unitValue(n, rhythm.quirkSeed ^ 0x9D2C) <= 0.3)
            continue;
        const double start =
            double(n) * 14 + 14 * (0.2 + 0.55 * MascotMotion::unitValue(n, rhythm.quirkSeed));
        // Halfway through the pause the sway alone remains.
        const double middle = start + 0.6;
        EXPECT_NEAR(CreatureSceneMath::workBounce(middle, rhythm),
                    0.3 * std::sin(2 * std::numbers::pi * middle / 2.9), 1e-9);
        return;
    }
    FAIL() << "no cycle with a pause";
}

} // namespace
} // namespace vidav
