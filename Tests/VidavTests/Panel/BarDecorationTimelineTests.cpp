// The decoration clock, the focus word's clock and the shimmer's gradients.
#include "Vidav/Panel/BarDecorationTimeline.h"
#include "Vidav/Panel/DecorationTicker.h"
#include "Vidav/Panel/FocusShimmer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class BarDecorationTimelineTests : public ::testing::Test {
protected:
    // A start off the 50-ms grid, so the first tick has to find it.
    ManualMainQueue queue{decorationReferenceDate + 800'000'000s + 12ms};
    VidavClock clock{[this] { return queue.now(); }};
    MascotClocks clocks{queue, clock};
    MascotGateNotices notices;
    MascotAnimationGate gate{queue, notices};
    std::vector<double> ticks;

    void SetUp() override { gate.start(); }
    /// A desktop notice, applied as the gate applies it: on the next turn of the queue.
    void tell(MascotGateNotice::Kind kind, bool on) {
        notices.publish({kind, on});
        queue.runPending();
    }
    void setAwake(bool awake) { tell(MascotGateNotice::Kind::screenLock, !awake); }
    void setReduceMotion(bool reduce) { tell(MascotGateNotice::Kind::reduceMotion, reduce); }

    std::unique_ptr<BarDecorationTimeline> timeline(BarDecorationEnvironment environment = {}) {
        auto made = std::make_unique<BarDecorationTimeline>(clocks, gate, environment);
        made->setChanged([this, raw = made.get()] {
            if (!raw->sample().isStill && raw->isTicking())
                ticks.push_back(raw->sample().time);
        });
        return made;
    }
};

TEST_F(BarDecorationTimelineTests, TicksOnFiftyMillisecondMultiplesSinceTheReferenceDate) {
    const auto clockOf = timeline();
    EXPECT_TRUE(clockOf->isTicking());
    queue.advance(200ms);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(ticks[0], 800'000'000.05);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_NEAR(ticks[i] - ticks[i - 1], 0.05, 1e-6);
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST_F(BarDecorationTimelineTests, AsleepGivesTheTimeZeroPoseNotTheStillOne) {
    const auto clockOf = timeline();
    setAwake(false);
    EXPECT_EQ(clockOf->sample(), (BarDecorationSample{0, false}));
    EXPECT_FALSE(clockOf->isTicking());
    EXPECT_EQ(queue.pendingCount(), 0u);
    setAwake(true);
    EXPECT_TRUE(clockOf->isTicking());
}

TEST_F(BarDecorationTimelineTests, AHiddenPanelStopsTheClockUnlessTheSubtreeAsks) {
    const auto stopping = timeline();
    const auto asking = timeline({.animatesWhilePanelHidden = true});
    gate.setPanelVisible(false);
    EXPECT_FALSE(stopping->isTicking());
    EXPECT_EQ(stopping->sample(), (BarDecorationSample{0, false}));
    EXPECT_TRUE(asking->isTicking());
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST_F(BarDecorationTimelineTests, ReduceMotionOrItsOverrideGivesTheStillPose) {
    const auto system = timeline();
    const auto overridden = timeline({.reduceMotionOverride = true});
    const auto allowed = timeline({.reduceMotionOverride = false});
    EXPECT_EQ(overridden->sample(), (BarDecorationSample{0, true}));
    EXPECT_TRUE(system->isTicking());
    setReduceMotion(true);
    EXPECT_EQ(system->sample(), (BarDecorationSample{0, true}));
    EXPECT_FALSE(system->isTicking());
    // The override off answers the still question, but the gate still says nothing may animate.
    EXPECT_FALSE(allowed->stillForReduceMotion());
    EXPECT_EQ(allowed->sample(), (BarDecorationSample{0, false}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(BarDecorationTimelineTests, AFrozenTimeWins) {
    setReduceMotion(true);
    setAwake(false);
    const auto frozen = timeline({.frozenTime = 42.5, .reduceMotionOverride = true});
    EXPECT_EQ(frozen->sample(), (BarDecorationSample{42.5, false}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(BarDecorationTimelineTests, AmbientAnimationsOffRestAtTimeZero) {
    const auto off = timeline({.ambientAnimationsActive = false});
    EXPECT_EQ(off->sample(), (BarDecorationSample{0, false}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(BarDecorationTimelineTests, ShowingThePanelAgainStartsAFreshTimeline) {
    const auto clockOf = timeline();
    queue.advance(100ms);
    gate.setPanelVisible(false);
    queue.advance(1s);
    const std::size_t before = ticks.size();
    gate.setPanelVisible(true);
    EXPECT_EQ(gate.epoch(), 1);
    queue.advance(50ms);
    EXPECT_EQ(ticks.size(), before + 1);
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST(DecorationTicker, NextTickIsTheFirstMultipleAtOrAfter) {
    const Duration step = 50ms;
    EXPECT_EQ(DecorationTicker::nextTick(decorationReferenceDate + 100ms, step),
              decorationReferenceDate + 100ms);
    EXPECT_EQ(DecorationTicker::nextTick(decorationReferenceDate + 101ms, step),
              decorationReferenceDate + 150ms);
    EXPECT_EQ(DecorationTicker::nextTick(decorationReferenceDate - 30ms, step), decorationReferenceDate);
}

TEST(FocusShimmer, APhaseDrawsAsItsFraction) {
    const FocusShimmer::Stops stops{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}}};
    EXPECT_EQ(FocusShimmer::spectrum(1.25, stops), FocusShimmer::spectrum(0.25, stops));
    EXPECT_EQ(FocusShimmer::band(1.25), FocusShimmer::band(0.25));
    EXPECT_EQ(FocusShimmer::band(-0.75), FocusShimmer::band(0.25));

    const ShimmerGradient spectrum = FocusShimmer::spectrum(0.25, stops);
    EXPECT_DOUBLE_EQ(spectrum.startX, -0.75);
    EXPECT_DOUBLE_EQ(spectrum.endX, 1.25);
    ASSERT_EQ(spectrum.colors.size(), 9u);
    // The two halves are the same run, so the sweep repeats without a seam.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(spectrum.colors[i], spectrum.colors[i + 4]);
}

TEST(FocusShimmer, TheBandCrossesTheWordOncePerPeriod) {
    for (double f : {0.0, 0.25, 0.5, 0.99}) {
        const ShimmerGradient band = FocusShimmer::band(f);
        const double center = f * 1.36 - 0.18;
        EXPECT_NEAR((band.startX + band.endX) / 2, center, 1e-12);
        EXPECT_NEAR(band.endX - band.startX, 0.36, 1e-12);
        ASSERT_EQ(band.colors.size(), 3u);
        EXPECT_EQ(band.colors[1], (ShimmerColor{1, 1, 1, 0.33}));
        EXPECT_EQ(band.colors[0].opacity, 0);
    }
    // It starts wholly left of the word and ends wholly right of it.
    EXPECT_LE(FocusShimmer::band(0).endX, 0);
    EXPECT_GE(FocusShimmer::band(0.999999).startX, 1 - 1e-5);
    EXPECT_DOUBLE_EQ(FocusShimmer::phaseAt(9), 0.5);
}

class FocusWordClockTests : public ::testing::Test {
protected:
    ManualMainQueue queue{decorationReferenceDate + 600s};
    FocusWordClock word{queue, VidavClock{[this] { return queue.now(); }}};
};

TEST_F(FocusWordClockTests, TicksAtMostThirtyTimesASecondOnlyWhileOn) {
    int frames = 0;
    word.setChanged([&] { ++frames; });
    word.update(false, false, std::nullopt);
    queue.advance(1s);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(queue.pendingCount(), 0u);

    word.update(true, false, std::nullopt);
    frames = 0;
    queue.advance(1s);
    EXPECT_LE(frames, 30);
    EXPECT_GE(frames, 29);
    EXPECT_NEAR(word.phase(), FocusShimmer::phaseAt(602), 0.01);

    word.update(false, false, std::nullopt);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(FocusWordClockTests, ReduceMotionOrAFrozenPhasePausesIt) {
    word.update(true, true, std::nullopt);
    EXPECT_EQ(word.phase(), 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
    word.update(true, false, 0.4);
    EXPECT_EQ(word.phase(), 0.4);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

} // namespace
} // namespace vidav
