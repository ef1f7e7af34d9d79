// The named animations' curves.
#include "Vidav/Panel/NotchAnimationCurves.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav {
namespace {

double peak(const SpringCurve& spring) {
    double highest = 0;
    for (int ms = 0; ms <= 3000; ++ms)
        highest = std::max(highest, spring.value(ms / 1000.0));
    return highest;
}

TEST(NotchAnimationCurves, SpringsOvershootExactlyWhenUnderdamped) {
    struct Case {
        NotchAnimation animation;
        bool overshoots;
    };
    for (const auto& c : {Case{NotchAnimation::open, true}, Case{NotchAnimation::close, false},
                          Case{NotchAnimation::pop, true}, Case{NotchAnimation::pillWidthRelax, true}}) {
        const AnimationCurve curve = NotchAnimationCurves::curve(c.animation);
        ASSERT_EQ(curve.kind, AnimationCurve::Kind::spring);
        EXPECT_EQ(curve.spring.value(0), 0);
        if (c.overshoots)
            EXPECT_GT(peak(curve.spring), 1.0005) << static_cast<int>(c.animation);
        else
            EXPECT_LE(peak(curve.spring), 1.0) << static_cast<int>(c.animation);
    }
    // A lower damping fraction overshoots further: pop past open.
    EXPECT_GT(peak(NotchAnimationCurves::curve(NotchAnimation::pop).spring),
              peak(NotchAnimationCurves::curve(NotchAnimation::open).spring));
}

TEST(NotchAnimationCurves, ASpringStaysSettledAfterItsSettleTime) {
    for (const SpringCurve spring :
         {SpringCurve{0.42, 0.82}, SpringCurve{0.38, 1.0}, SpringCurve{0.3, 0.65}, SpringCurve{0.5, 1.4}}) {
        const double settle = spring.settleTime();
        EXPECT_GT(settle, spring.response / 4);
        EXPECT_LT(settle, 3.0);
        for (int step = 0; step <= 2000; ++step)
            ASSERT_LE(std::abs(1 - spring.value(settle + step / 1000.0)), 0.001) << settle;
        // Just before, it has not settled yet (for an underdamped spring the envelope is the bound).
        if (spring.dampingFraction >= 1) {
            EXPECT_GT(std::abs(1 - spring.value(settle * 0.9)), 0.001);
        }
    }
}

TEST(NotchAnimationCurves, AsAnEasingASpringRunsFromZeroToExactlyOne) {
    const AnimationCurve open = NotchAnimationCurves::curve(NotchAnimation::open);
    EXPECT_DOUBLE_EQ(open.durationSeconds, open.spring.settleTime());
    EXPECT_EQ(open.eased(0), 0);
    EXPECT_EQ(open.eased(1), 1);
    EXPECT_DOUBLE_EQ(open.eased(0.5), open.spring.value(open.durationSeconds / 2));
}

TEST(NotchAnimationCurves, EaseCurvesAreCubicBeziers) {
    struct Case {
        NotchAnimation animation;
        CubicBezierCurve bezier;
        double seconds;
    };
    for (const auto& c : {Case{NotchAnimation::micro, CubicBezierCurve::easeOut(), 0.12},
                          Case{NotchAnimation::hoverPrehover, CubicBezierCurve::easeOut(), 0.21},
                          Case{NotchAnimation::crossfade, CubicBezierCurve::easeInOut(), 0.18}}) {
        const AnimationCurve curve = NotchAnimationCurves::curve(c.animation);
        EXPECT_EQ(curve.kind, AnimationCurve::Kind::bezier);
        EXPECT_EQ(curve.bezier, c.bezier);
        EXPECT_DOUBLE_EQ(curve.durationSeconds, c.seconds);
    }
    const auto easeInOut = CubicBezierCurve::easeInOut();
    EXPECT_NEAR(easeInOut.value(0.5), 0.5, 1e-9);
    EXPECT_NEAR(easeInOut.value(0.25) + easeInOut.value(0.75), 1, 1e-9);
    EXPECT_GT(CubicBezierCurve::easeOut().value(0.5), 0.5);
    EXPECT_LT(CubicBezierCurve::easeIn().value(0.5), 0.5);
    // The linear control points give the identity.
    EXPECT_NEAR((CubicBezierCurve{1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3}.value(0.3)), 0.3, 1e-9);
    // Ease-in is ease-out turned half way round.
    for (double x : {0.1, 0.3, 0.5, 0.8})
        EXPECT_NEAR(CubicBezierCurve::easeIn().value(x), 1 - CubicBezierCurve::easeOut().value(1 - x), 1e-9);
    for (double x = 0; x <= 1; x += 0.05)
        EXPECT_LE(CubicBezierCurve::easeOut().value(x), CubicBezierCurve::easeOut().value(x + 0.05) + 1e-12);
}

} // namespace
} // namespace vidav
