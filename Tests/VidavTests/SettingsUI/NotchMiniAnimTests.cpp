// The behaviour miniatures frame by frame: the click-jump timeline at its edges and for bad progress, and
// what each script draws at the moments that show its phases, down to sizes, radii and opacities.
#include "Vidav/SettingsUI/NotchMiniAnim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Kind = MiniShape::Kind;

constexpr MiniCanvasSize canvas{72, 48};

/// The frame of `animation` at loop position `p`.
NotchMiniAnim::Frame at(BehaviorAnim animation, double p) {
    return NotchMiniAnim::draw(animation, canvas, p * NotchMiniAnim::loopLength(animation));
}

std::vector<MiniShape> shapesOf(const NotchMiniAnim::Frame& frame, Kind kind,
                                std::optional<MiniInk> ink = {}) {
    std::vector<MiniShape> found;
    for (const MiniShape& shape : frame)
        if (shape.kind == kind && (!ink || shape.ink == *ink))
            found.push_back(shape);
    return found;
}

void expectSameTimeline(const ClickJumpCollapsePreviewTimeline& a,
                        const ClickJumpCollapsePreviewTimeline& b) {
    EXPECT_NEAR(a.expansion, b.expansion, 1e-9);
    EXPECT_EQ(a.isClicking, b.isClicking);
    EXPECT_NEAR(a.clickPulse, b.clickPulse, 1e-9);
    EXPECT_NEAR(a.rippleRadius, b.rippleRadius, 1e-9);
    EXPECT_NEAR(a.cursorOffsetX, b.cursorOffsetX, 1e-9);
    EXPECT_NEAR(a.cursorOffsetY, b.cursorOffsetY, 1e-9);
    EXPECT_EQ(a.targetY, b.targetY);
    EXPECT_EQ(a.isJumping, b.isJumping);
    EXPECT_NEAR(a.jumpFlash, b.jumpFlash, 1e-9);
}

TEST(NotchMiniAnimTests, ClickJumpTimelineWrapsClampsAndRestsOnBadProgress) {
    const auto clicking = clickJumpCollapsePreviewTimeline(0.29);
    EXPECT_TRUE(clicking.isClicking);
    EXPECT_NEAR(clicking.clickPulse, 1, 1e-9);
    EXPECT_NEAR(clicking.rippleRadius, 7, 1e-9);
    EXPECT_FALSE(clicking.isJumping);
    expectSameTimeline(clickJumpCollapsePreviewTimeline(1.29), clicking);
    expectSameTimeline(clickJumpCollapsePreviewTimeline(7.29), clicking);

    const auto start = clickJumpCollapsePreviewTimeline(0);
    EXPECT_EQ(start.expansion, 1);
    EXPECT_EQ(start.cursorOffsetX, 34);
    EXPECT_EQ(start.cursorOffsetY, 28);
    expectSameTimeline(clickJumpCollapsePreviewTimeline(-0.5), start);

    // The click's last instant: the ring at its widest while the panel has not begun to close.
    const auto lastClick = clickJumpCollapsePreviewTimeline(0.32);
    EXPECT_TRUE(lastClick.isClicking);
    EXPECT_NEAR(lastClick.rippleRadius, 10, 1e-9);
    EXPECT_EQ(lastClick.expansion, 1);
    // The jump's last instant: still shown, its flash out.
    const auto lastJump = clickJumpCollapsePreviewTimeline(0.42);
    EXPECT_TRUE(lastJump.isJumping);
    EXPECT_NEAR(lastJump.jumpFlash, 0, 1e-9);
    EXPECT_FALSE(clickJumpCollapsePreviewTimeline(0.4201).isJumping);

    const ClickJumpCollapsePreviewTimeline resting;
    EXPECT_EQ(resting.rippleRadius, 4);
    EXPECT_EQ(resting.targetY, 16);
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(clickJumpCollapsePreviewTimeline(bad), resting);

    // The phases between: closed and the pointer gone at 0.7, gliding in at 0.04, reopening at 0.865.
    const auto away = clickJumpCollapsePreviewTimeline(0.7);
    EXPECT_EQ(away.expansion, 0);
    EXPECT_NEAR(away.cursorOffsetX, 34 * 0.08 / 0.18, 1e-9);
    EXPECT_NEAR(clickJumpCollapsePreviewTimeline(0.04).cursorOffsetY, 14, 1e-9);
    EXPECT_NEAR(clickJumpCollapsePreviewTimeline(0.865).expansion, 0.5, 1e-9);
}

TEST(NotchMiniAnimTests, FullscreenDrawsTheZidizeAloneUntilItFadesThenTheCoverAndItsSign) {
    for (const double p : {0.30, 0.303, 0.307}) {
        SCOPED_TRACE(p);
        const auto frame = at(BehaviorAnim::hideFullscreen, p);
        EXPECT_TRUE(shapesOf(frame, Kind::rect, MiniInk::coverGrey).empty());
        EXPECT_TRUE(shapesOf(frame, Kind::glyph).empty());
        ASSERT_EQ(shapesOf(frame, Kind::roundedRect).size(), 1u);
        EXPECT_GE(shapesOf(frame, Kind::roundedRect)[0].opacity, 0.95);
    }
    const auto covered = at(BehaviorAnim::hideFullscreen, 0.55);
    ASSERT_EQ(covered.size(), 2u) << "the cover and the sign, no zidize";
    EXPECT_EQ(covered[0].kind, Kind::rect);
    EXPECT_EQ(covered[0].ink, MiniInk::coverGrey);
    EXPECT_EQ(covered[0].width, 72);
    EXPECT_EQ(covered[0].height, 48);
    EXPECT_NEAR(covered[0].opacity, 0.85, 1e-9);
    EXPECT_EQ(covered[1].kind, Kind::glyph);
    EXPECT_EQ(covered[1].text, "\u26F6");
    EXPECT_NEAR(covered[1].opacity, 0.5, 1e-9);
    EXPECT_EQ(covered[1].x, 36);
    EXPECT_EQ(covered[1].y, 26);
}

TEST(NotchMiniAnimTests, NoSessionFadesTheActivityFirstAndDrawsNothingWhileHidden) {
    for (const double p : {0.55, 0.6, 0.65, 0.699}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(at(BehaviorAnim::hideNoSession, p).empty());
    }
    const auto working = at(BehaviorAnim::hideNoSession, 0.1);
    const auto dots = shapesOf(working, Kind::ellipse, MiniInk::green);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_NEAR(dots[0].opacity, 0.85, 1e-9);
    EXPECT_EQ(dots[0].x, 36 - 4.5);
    const auto fading = at(BehaviorAnim::hideNoSession, 0.45);
    EXPECT_TRUE(shapesOf(fading, Kind::ellipse).empty());
    EXPECT_NEAR(shapesOf(fading, Kind::roundedRect)[0].opacity, 0.5, 1e-9);
}

TEST(NotchMiniAnimTests, SuppressSwellsWithItsGlowAndMarksEachRefusal) {
    const auto widest = at(BehaviorAnim::smartSuppress, 0.275);
    const auto outlines = shapesOf(widest, Kind::roundedRect);
    ASSERT_EQ(outlines.size(), 2u);
    for (const MiniShape& outline : outlines) {
        EXPECT_NEAR(outline.width, 36, 1e-9);
        EXPECT_NEAR(outline.height, 13, 1e-9);
        EXPECT_NEAR(outline.radius, 5.85, 1e-9);
        EXPECT_NEAR(outline.x, 18, 1e-9);
    }
    EXPECT_EQ(outlines[1].ink, MiniInk::green);
    EXPECT_NEAR(outlines[1].opacity, 0.3, 1e-9);
    EXPECT_TRUE(shapesOf(widest, Kind::glyph).empty());

    const auto refused = shapesOf(at(BehaviorAnim::smartSuppress, 0.39), Kind::glyph);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text, "\u2715");
    EXPECT_TRUE(refused[0].bold);
    EXPECT_EQ(refused[0].ink, MiniInk::orange);
    EXPECT_NEAR(refused[0].opacity, 0.7, 1e-9);
    // At rest: the closed zidize alone.
    const auto rest = at(BehaviorAnim::smartSuppress, 0.05);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].width, 28);
    EXPECT_EQ(rest[0].radius, 4.5);
    EXPECT_EQ(rest[1].y, 3.75);
}

TEST(NotchMiniAnimTests, MouseLeaveClosesThroughAHalfOpenPanelWithOneContentLine) {
    const auto closing = at(BehaviorAnim::collapseMouseLeave, 0.575);
    const auto panel = shapesOf(closing, Kind::roundedRect);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_NEAR(panel[0].width, 46, 1e-9);
    EXPECT_NEAR(panel[0].height, 22, 1e-9);
    const auto lines = shapesOf(closing, Kind::rect, MiniInk::white);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].opacity, 0.18, 1e-9);
    EXPECT_NEAR(lines[0].width, 0.6 * 46, 1e-9);
    const auto eyes = shapesOf(closing, Kind::rect, MiniInk::accent);
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_EQ(eyes[0].width, 3.5);
    EXPECT_EQ(eyes[0].y, 5);
    ASSERT_EQ(shapesOf(closing, Kind::pointer).size(), 1u);

    // Open: all three lines at full strength, the pointer risen by 2 on the panel.
    const auto open = at(BehaviorAnim::collapseMouseLeave, 0.4);
    EXPECT_EQ(shapesOf(open, Kind::rect, MiniInk::white).size(), 3u);
    const auto pointer = shapesOf(open, Kind::pointer);
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer[0].x, 38);
    EXPECT_EQ(pointer[0].y, 6);
    EXPECT_TRUE(shapesOf(at(BehaviorAnim::collapseMouseLeave, 0.9), Kind::pointer).empty());
}

TEST(NotchMiniAnimTests, ClickJumpAndHapticDrawTheirRingArrowTicksAndPointer) {
    const auto click = at(BehaviorAnim::clickJumpCollapse, 0.29);
    const auto ring = shapesOf(click, Kind::ellipseLine);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_NEAR(ring[0].width, 14, 1e-9);
    EXPECT_NEAR(ring[0].y, 16 - 3.5, 1e-9);
    EXPECT_NEAR(ring[0].opacity, 0.45, 1e-9);
    const auto jump = shapesOf(at(BehaviorAnim::clickJumpCollapse, 0.38), Kind::glyph);
    ASSERT_EQ(jump.size(), 1u);
    EXPECT_EQ(jump[0].text, "\u2197");
    EXPECT_NEAR(jump[0].opacity, 0.75, 1e-9);
    // At rest the pointer's tip is on the canvas's right edge.
    const auto pointer = shapesOf(at(BehaviorAnim::clickJumpCollapse, 0.9), Kind::pointer);
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer[0].x, 72);

    const auto shaking = at(BehaviorAnim::hapticHover, 0.25);
    const double s = 2.5 * std::sin(180 * 0.25);
    const auto ticks = shapesOf(shaking, Kind::rect, MiniInk::accent);
    ASSERT_EQ(ticks.size(), 6u) << "two eyes and four ticks";
    EXPECT_NEAR(ticks[2].x, 26 + s / 2, 1e-9);
    EXPECT_NEAR(ticks[2].opacity, 0.6, 1e-9);
    EXPECT_NEAR(shapesOf(shaking, Kind::roundedRect)[0].x, (72 + s - 28) / 2, 1e-9);
    EXPECT_EQ(shapesOf(at(BehaviorAnim::hapticHover, 0.5), Kind::rect, MiniInk::accent).size(), 2u);
}

TEST(NotchMiniAnimTests, StillFramesAndLoopPositions) {
    struct Still {
        BehaviorAnim animation;
        double position;
    };
    for (const Still still :
         {Still{BehaviorAnim::hideFullscreen, 0.55}, Still{BehaviorAnim::hideNoSession, 0.45},
          Still{BehaviorAnim::smartSuppress, 0.35}, Still{BehaviorAnim::collapseMouseLeave, 0.57},
          Still{BehaviorAnim::clickJumpCollapse, 0.29}, Still{BehaviorAnim::hapticHover, 0.30}}) {
        SCOPED_TRACE(std::string(NotchMiniAnim::name(still.animation)));
        const double t = NotchMiniAnim::stillTime(still.animation);
        EXPECT_NEAR(NotchMiniAnim::loopPosition(still.animation, t), still.position, 1e-9);
        EXPECT_FALSE(NotchMiniAnim::draw(still.animation, canvas, t).empty());
        BehaviorAnim back = BehaviorAnim::hideFullscreen;
        ASSERT_TRUE(NotchMiniAnim::fromName(NotchMiniAnim::name(still.animation), back));
        EXPECT_EQ(back, still.animation);
    }
    BehaviorAnim unknown = BehaviorAnim::hapticHover;
    EXPECT_FALSE(NotchMiniAnim::fromName("spin", unknown));
    EXPECT_EQ(unknown, BehaviorAnim::hapticHover);
    // A time before the reference date or not a number still falls inside the loop.
    EXPECT_NEAR(NotchMiniAnim::loopPosition(BehaviorAnim::hideFullscreen, -0.35), 0.9, 1e-9);
    EXPECT_EQ(NotchMiniAnim::loopPosition(BehaviorAnim::hideFullscreen, std::nan("")), 0);
    EXPECT_FALSE(NotchMiniAnim::draw(BehaviorAnim::hideFullscreen, canvas, std::nan("")).empty());
}

} // namespace
} // namespace vidav
