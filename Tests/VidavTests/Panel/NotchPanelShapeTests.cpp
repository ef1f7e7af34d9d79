#include "Vidav/Panel/NotchPanelShape.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav {
namespace {

using Kind = PathElement::Kind;

void expectPoint(const PathPoint& actual, PathPoint expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

TEST(NotchPanelShapeOutline, FlaresTheTopAndRoundsTheBottomCorners) {
    const ShapePath path = NotchPanelShape{10, 20, 0}.path({0, 0, 200, 40});
    ASSERT_EQ(path.size(), 10U);
    const Kind kinds[] = {Kind::moveTo, Kind::lineTo,  Kind::curveTo, Kind::lineTo,  Kind::curveTo,
                          Kind::lineTo, Kind::curveTo, Kind::lineTo,  Kind::curveTo, Kind::close};
    for (std::size_t i = 0; i < path.size(); ++i)
        EXPECT_EQ(path[i].kind, kinds[i]) << i;
    expectPoint(path[0].to, {-10, 0}, "start");
    expectPoint(path[1].to, {210, 0}, "top edge");
    expectPoint(path[2].to, {200, 10}, "right shoulder");
    expectPoint(path[2].control1, {203.5, 0}, "right shoulder, first control");
    expectPoint(path[2].control2, {200, 3.5}, "right shoulder, second control");
    expectPoint(path[3].to, {200, 20}, "right side");
    expectPoint(path[4].to, {180, 40}, "bottom-right corner");
    expectPoint(path[4].control1, {200, 32.4}, "bottom-right corner, first control");
    expectPoint(path[4].control2, {192.4, 40}, "bottom-right corner, second control");
    expectPoint(path[5].to, {20, 40}, "bottom edge");
    expectPoint(path[6].to, {0, 20}, "bottom-left corner");
    expectPoint(path[6].control1, {7.6, 40}, "bottom-left corner, first control");
    expectPoint(path[7].to, {0, 10}, "left side");
    expectPoint(path[8].to, {-10, 0}, "left shoulder back at the start");
    expectPoint(path[8].control2, {-3.5, 0}, "left shoulder, second control");
}

TEST(NotchPanelShapeOutline, TheRadiusIsCappedAndTheMinimumHeightLowersTheBottom) {
    struct Case {
        const char* what;
        NotchPanelShape shape;
        PanelRect rect;
        double bottom;
        double radius;
    };
    const Case cases[] = {
        {"a quarter of the width", {0, 100, 0}, {0, 0, 80, 200}, 200, 20},
        {"half the height", {0, 100, 0}, {0, 0, 400, 30}, 30, 15},
        {"half the height the minimum gives", {0, 100, 60}, {0, 0, 400, 30}, 60, 30},
        {"a minimum below the rectangle's height changes nothing", {0, 8, 10}, {5, 5, 100, 40}, 45, 8},
    };
    for (const auto& c : cases) {
        const ShapePath path = c.shape.path(c.rect);
        const double bottomEdge = path[5].to.y;
        EXPECT_DOUBLE_EQ(bottomEdge, c.bottom) << c.what;
        // The bottom-right corner starts `radius` above the bottom.
        EXPECT_DOUBLE_EQ(path[3].to.y, c.bottom - c.radius) << c.what;
        EXPECT_DOUBLE_EQ(path[4].to.x, c.rect.right() - c.radius) << c.what;
    }
}

TEST(NotchPanelShapeOutline, WithoutExtensionTheShouldersVanish) {
    const PanelRect rect{10, 0, 100, 30};
    const ShapePath path = NotchPanelShape{0, 6, 0}.path(rect);
    expectPoint(path[0].to, {10, 0}, "start at the rectangle's corner");
    expectPoint(path[1].to, {110, 0}, "top edge");
    for (const std::size_t shoulder : {2U, 8U}) {
        // A zero-length curve: every point of it is where it starts.
        const PathPoint from = path[shoulder - 1].to;
        expectPoint(path[shoulder].to, from, "shoulder end");
        expectPoint(path[shoulder].control1, from, "shoulder control");
        expectPoint(path[shoulder].control2, from, "shoulder control");
    }
}

TEST(LineShape, RunsThroughTheMiddleAndDegeneratesCleanly) {
    EXPECT_EQ(Line::path({0, 10, 50, 4}),
              (ShapePath{{Kind::moveTo, {0, 12}, {}, {}}, {Kind::lineTo, {50, 12}, {}, {}}}));
    EXPECT_EQ(Line::path({0, 10, 50, 0}),
              (ShapePath{{Kind::moveTo, {0, 10}, {}, {}}, {Kind::lineTo, {50, 10}, {}, {}}}));
    EXPECT_EQ(Line::path({7, 10, 0, 4}),
              (ShapePath{{Kind::moveTo, {7, 12}, {}, {}}, {Kind::lineTo, {7, 12}, {}, {}}}));
}

} // namespace
} // namespace vidav
