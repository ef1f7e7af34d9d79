// The pill's glow and width and the tool-status curtain, on a hand-run queue.
#include "Vidav/Panel/NotchPanelViewState.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class NotchPanelViewStateTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    PillDisplay pill;
    bool reduceMotion = false;
    NotchPanelViewState view{queue, 32, [this] { return pill; }, [this] { return reduceMotion; }};
    std::vector<std::optional<AnimationCurve>> curves;

    void SetUp() override {
        view.setChanged([this](std::optional<AnimationCurve> curve) { curves.push_back(curve); });
    }

    void needsYou(const std::string& text) { pill = {text, PillTone::needsYou}; }
    void quiet(std::optional<std::string> text = std::nullopt) { pill = {std::move(text), PillTone::quiet}; }
    std::tuple<bool, bool> lit() const { return {view.pillAmberLit(), view.pillWidthLit()}; }
};

TEST_F(NotchPanelViewStateTests, TheAppearanceTakesThePillAsItIs) {
    needsYou("2 waiting");
    view.rootAppeared();
    EXPECT_EQ(lit(), std::make_tuple(true, true));
    EXPECT_EQ(view.pillFarewellText(), "2 waiting");
}

TEST_F(NotchPanelViewStateTests, TheGlowFadesFirstAndTheWidthRelaxesLater) {
    needsYou("1 waiting");
    view.toneChanged(true);
    EXPECT_EQ(lit(), std::make_tuple(true, true));
    quiet();
    view.toneChanged(false);
    EXPECT_EQ(lit(), std::make_tuple(false, true));
    ASSERT_TRUE(curves.back());
    EXPECT_EQ(curves.back()->bezier, CubicBezierCurve::easeOut());
    EXPECT_DOUBLE_EQ(curves.back()->durationSeconds, 0.2);
    queue.advance(199ms);
    EXPECT_TRUE(view.pillWidthLit());
    queue.advance(1ms);
    EXPECT_FALSE(view.pillWidthLit());
    ASSERT_TRUE(curves.back());
    EXPECT_EQ(curves.back()->spring, (SpringCurve{0.35, 0.9}));
    EXPECT_EQ(view.pillFarewellText(), "1 waiting");
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(NotchPanelViewStateTests, ToneBackWithinTheRelaxKeepsTheWidth) {
    view.toneChanged(true);
    view.toneChanged(false);
    queue.advance(100ms);
    needsYou("again");
    view.toneChanged(true);
    queue.advance(1s);
    EXPECT_EQ(lit(), std::make_tuple(true, true));
    EXPECT_EQ(view.pillFarewellText(), "again");
}

TEST_F(NotchPanelViewStateTests, ToneThereAndBackRelaxesOnce) {
    view.toneChanged(true);
    queue.advance(50ms);
    view.toneChanged(false);
    queue.advance(50ms);
    view.toneChanged(true);
    queue.advance(50ms);
    view.toneChanged(false);
    EXPECT_EQ(queue.pendingCount(), 1u);
    const TimePoint lastChange = queue.now();
    TimePoint relaxedAt{};
    view.setChanged([&](std::optional<AnimationCurve>) {
        if (!view.pillWidthLit() && relaxedAt == TimePoint{})
            relaxedAt = queue.now();
    });
    queue.advance(1s);
    EXPECT_EQ(relaxedAt - lastChange, 200ms);
}

TEST_F(NotchPanelViewStateTests, ReduceMotionSwitchesGlowAndWidthTogether) {
    reduceMotion = true;
    view.toneChanged(true);
    EXPECT_EQ(lit(), std::make_tuple(true, true));
    view.toneChanged(false);
    EXPECT_EQ(lit(), std::make_tuple(false, false));
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_FALSE(curves.back());
}

TEST_F(NotchPanelViewStateTests, QuietTextKeepsTheFarewellText) {
    view.pillTextChanged("3 waiting", true);
    view.pillTextChanged(std::nullopt, true);
    view.pillTextChanged("2 working", false);
    EXPECT_EQ(view.pillFarewellText(), "3 waiting");
}

TEST_F(NotchPanelViewStateTests, TheColumnAppearsWithTheSetting) {
    view.columnAppeared(false);
    EXPECT_FALSE(view.displayedToolStatus());
}

TEST_F(NotchPanelViewStateTests, TheCurtainSlidesOutSwapsAndReturns) {
    view.toolStatusChanged(false);
    EXPECT_EQ(view.curtainOffset(), -32);
    EXPECT_EQ(view.curtainOpacity(), 0);
    queue.advance(249ms);
    EXPECT_TRUE(view.displayedToolStatus());
    queue.advance(1ms);
    EXPECT_FALSE(view.displayedToolStatus());
    queue.advance(99ms);
    EXPECT_EQ(view.curtainOpacity(), 0);
    queue.advance(1ms);
    EXPECT_EQ(view.curtainOffset(), 0);
    EXPECT_EQ(view.curtainOpacity(), 1);
}

TEST_F(NotchPanelViewStateTests, TwoTogglesEndAtTheSecondValueOnBothPaths) {
    for (bool reduce : {false, true}) {
        reduceMotion = reduce;
        view.toolStatusChanged(false);
        queue.advance(60ms);
        view.toolStatusChanged(true);
        queue.advance(1s);
        EXPECT_TRUE(view.displayedToolStatus()) << reduce;
        EXPECT_EQ(view.curtainOffset(), 0) << reduce;
        EXPECT_EQ(view.curtainOpacity(), 1) << reduce;
        EXPECT_EQ(queue.pendingCount(), 0u);
    }
}

TEST_F(NotchPanelViewStateTests, UnderReduceMotionTheCurtainOnlyFades) {
    reduceMotion = true;
    view.toolStatusChanged(false);
    EXPECT_EQ(view.curtainOffset(), 0);
    EXPECT_EQ(view.curtainOpacity(), 0);
    queue.advance(200ms);
    EXPECT_FALSE(view.displayedToolStatus());
    EXPECT_EQ(view.curtainOpacity(), 1);
    ASSERT_TRUE(curves.back());
    EXPECT_EQ(curves.back()->bezier, CubicBezierCurve::easeInOut());
}

TEST_F(NotchPanelViewStateTests, NoStepOutlivesTheView) {
    auto owned = std::make_unique<NotchPanelViewState>(
        queue, 32, [] { return PillDisplay{}; }, [] { return false; });
    owned->toneChanged(false);
    owned->toolStatusChanged(false);
    owned.reset();
    queue.advance(1s);
}

} // namespace
} // namespace vidav
