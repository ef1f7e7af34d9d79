// The signs over a mascot as geometry: which pixels each glyph lights, where its backing and cells land on a
// mascot of a given size, and how the celebration's sparks pulse and shrink to one star under reduce motion.
#include "Vidav/Creatures/MascotOverlayArt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace vidav {
namespace {

namespace Art = MascotOverlayArt;

TEST(MascotOverlayArtTests, GlyphsLightTheirHashesRowByRowLeftToRight) {
    struct GlyphCase {
        const char* name;
        Art::Rows rows;
        std::vector<MascotGlyphPixel> lit;
    };
    const std::vector<GlyphCase> cases{
        {"cross", Art::cross, {{0, 0}, {4, 0}, {1, 1}, {3, 1}, {2, 2}, {1, 3}, {3, 3}, {0, 4}, {4, 4}}},
        {"question", Art::question, {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {4, 1}, {2, 2}, {3, 2}, {2, 4}}},
        {"bang", Art::bang, {{2, 0}, {2, 1}, {2, 2}, {2, 4}}},
        {"tick", Art::tick, {{4, 0}, {4, 1}, {0, 2}, {3, 2}, {1, 3}, {3, 3}, {2, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Art::pixels(c.rows), c.lit);
    }
    // Rows of any length are read as they are; characters other than "#" are empty.
    const std::vector<std::string_view> ragged{"#", "", "x#.#"};
    EXPECT_EQ(Art::pixels(ragged), (std::vector<MascotGlyphPixel>{{0, 0}, {1, 2}, {3, 2}}));
}

TEST(MascotOverlayArtTests, AGlyphSitsOnItsBackingInTheTopLeftCellsOfTheGrid) {
    // A 21-point mascot: a cell of 1.3125 points, the backing 7.875 points square from 0.65625 outside.
    const auto fills = Art::glyphFills(Art::bang, Art::alertC, 21);
    ASSERT_EQ(fills.size(), 5U);
    EXPECT_EQ(fills[0], (MascotOverlayFill{-0.65625, -0.65625, 7.875, ThemeColor{0, 0, 0, 0.7}}));
    EXPECT_EQ(fills[1], (MascotOverlayFill{2 * 1.3125, 0, 1.3125, Art::alertC}));
    EXPECT_EQ(fills[4], (MascotOverlayFill{2 * 1.3125, 4 * 1.3125, 1.3125, Art::alertC}));
    // The seal's tick is drawn in the theme's done colour, #3BD1B0.
    const auto seal = Art::fills(MascotOverlay::seal, 16, true, 0, false);
    ASSERT_EQ(seal.size(), 8U);
    EXPECT_NEAR(seal[1].color.red, 0x3B / 255.0, 1e-9);
    EXPECT_NEAR(seal[1].color.green, 0xD1 / 255.0, 1e-9);
    EXPECT_NEAR(seal[1].color.blue, 0xB0 / 255.0, 1e-9);
}

TEST(MascotOverlayArtTests, EachOverlayDrawsItsSignAndThePermissionMarkOnlyWhenStill) {
    struct LayerCase {
        const char* name;
        MascotOverlay overlay;
        bool still;
        std::size_t squares;
        ThemeColor ink;
    };
    const std::vector<LayerCase> cases{
        {"none", MascotOverlay::none, true, 0, {}},
        {"error: the cross", MascotOverlay::error, false, 10, Art::alertC},
        {"question", MascotOverlay::question, false, 9, Art::alertC},
        {"permission, still", MascotOverlay::permission, true, 5, Art::alertC},
        {"permission, animating", MascotOverlay::permission, false, 0, {}},
        {"seal", MascotOverlay::seal, false, 8, Art::sealC()},
        {"celebrate: three dots", MascotOverlay::celebrate, false, 3, Art::celebrateC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fills = Art::fills(c.overlay, 32, c.still, 0, false);
        ASSERT_EQ(fills.size(), c.squares);
        if (!fills.empty()) {
            EXPECT_EQ(fills.back().color.red, c.ink.red);
            EXPECT_EQ(fills.back().color.green, c.ink.green);
        }
    }
}

TEST(MascotOverlayArtTests, StillMeansNotAnimatingAndNoStaticTimeOtherThanZero) {
    EXPECT_TRUE(Art::isStill(false, std::nullopt));
    EXPECT_TRUE(Art::isStill(false, 0.0));
    EXPECT_FALSE(Art::isStill(false, 0.4));
    EXPECT_FALSE(Art::isStill(true, std::nullopt));
    EXPECT_FALSE(Art::isStill(true, 0.0));
}

TEST(MascotOverlayArtTests, SparksPulseAThirdOfAPeriodApartBetweenTheFloorAndFull) {
    const auto atZero = Art::sparks(0, false, Art::sparkAnchors);
    ASSERT_EQ(atZero.size(), 3U);
    EXPECT_EQ(atZero[0], (MascotSpark{2.0, 2.5, 1.0, MascotSparkShape::dot}));
    EXPECT_NEAR(atZero[1].opacity, 0.12, 1e-12);
    EXPECT_NEAR(atZero[2].opacity, 0.12, 1e-12);
    EXPECT_EQ(atZero[2].x, 0.5);
    EXPECT_EQ(atZero[2].y, 5.5);

    struct PulseCase {
        double t;
        double first;
        double second;
    };
    const std::vector<PulseCase> cases{
        {0.2, std::cos(std::numbers::pi / 4) * 0.88 + 0.12, 0.12}, // an eighth of the period
        {0.4, 0.12, 0.12},                                         // the first at a quarter: cos 0
        {1.6 * 2 / 3, 0.12, 0.12 + 0.88 * std::cos(2 * std::numbers::pi * (2.0 / 3 + 1.0 / 3 - 1))},
        {1.6, 1.0, 0.12},                                    // one whole period later: as at 0
        {-0.2, std::cos(std::numbers::pi / 4) * 0.88 + 0.12, // before the start, by the sign of the phase
         0.12 + 0.88 * std::cos(2 * std::numbers::pi * (-0.125 + 1.0 / 3))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto sparks = Art::sparks(c.t, false, Art::sparkAnchors);
        EXPECT_NEAR(sparks[0].opacity, c.first, 1e-9);
        EXPECT_NEAR(sparks[1].opacity, c.second, 1e-9);
        for (const auto& spark : sparks) {
            EXPECT_GE(spark.opacity, 0.12 - 1e-12);
            EXPECT_LE(spark.opacity, 1.0 + 1e-12);
        }
    }
    // A time that is not a number draws as t = 0, never a spark of no opacity.
    EXPECT_EQ(Art::sparks(std::numeric_limits<double>::quiet_NaN(), false, Art::sparkAnchors), atZero);
    EXPECT_EQ(Art::sparks(std::numeric_limits<double>::infinity(), false, Art::sparkAnchors), atZero);
}

TEST(MascotOverlayArtTests, ReduceMotionGivesOneFullStarOfFiveCellsAtTheFirstAnchor) {
    const auto sparks = Art::sparks(12.3, true, Art::sparkAnchors);
    ASSERT_EQ(sparks, (std::vector<MascotSpark>{{2.0, 2.5, 1.0, MascotSparkShape::star}}));
    // On a 16-point mascot a cell is one point: centre, left, right, up, down.
    const auto fills = Art::fills(MascotOverlay::celebrate, 16, false, 12.3, true);
    const std::vector<std::pair<double, double>> corners{
        {2.0, 2.5}, {1.0, 2.5}, {3.0, 2.5}, {2.0, 1.5}, {2.0, 3.5}};
    ASSERT_EQ(fills.size(), corners.size());
    for (std::size_t i = 0; i < fills.size(); ++i) {
        EXPECT_EQ(fills[i].x, corners[i].first);
        EXPECT_EQ(fills[i].y, corners[i].second);
        EXPECT_EQ(fills[i].side, 1.0);
        EXPECT_EQ(fills[i].color, Art::celebrateC);
    }
    // No anchors, no sparks, with or without reduce motion.
    EXPECT_TRUE(Art::sparks(0, true, {}).empty());
    EXPECT_TRUE(Art::sparkFills({}, 16).empty());
}

} // namespace
} // namespace vidav
