#include "Vidav/Card/ClaudeLogoShape.h"
#include "Vidav/Card/FolderOutlineGlyph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Kind = PathElement::Kind;

struct GlyphBounds {
    double minX, minY, maxX, maxY;
};

// The bounds of the drawn outline, curves sampled finely enough to see any bulge past their ends.
GlyphBounds glyphBounds(const ShapePath& path) {
    GlyphBounds box{1e9, 1e9, -1e9, -1e9};
    const auto take = [&](PathPoint point) {
        box.minX = std::min(box.minX, point.x);
        box.minY = std::min(box.minY, point.y);
        box.maxX = std::max(box.maxX, point.x);
        box.maxY = std::max(box.maxY, point.y);
    };
    PathPoint current;
    for (const auto& element : path) {
        if (element.kind == Kind::curveTo) {
            for (int step = 1; step <= 64; ++step) {
                const double t = step / 64.0, u = 1 - t;
                take({u * u * u * current.x + 3 * u * u * t * element.control1.x +
                          3 * u * t * t * element.control2.x + t * t * t * element.to.x,
                      u * u * u * current.y + 3 * u * u * t * element.control1.y +
                          3 * u * t * t * element.control2.y + t * t * t * element.to.y});
            }
        }
        take(element.to);
        current = element.to;
    }
    return box;
}

TEST(FolderOutlineGlyphTest, SitsOnItsGridCentredInTheRectangle) {
    const auto square = FolderOutlineGlyph::path(0, 0, 24, 24);
    ASSERT_FALSE(square.empty());
    EXPECT_EQ(square.front(), (PathElement{Kind::moveTo, {3, 9}, {}, {}}));
    EXPECT_EQ(square.back().kind, Kind::close);
    const auto box = glyphBounds(square);
    EXPECT_NEAR(box.minX, 3, 1e-9);
    EXPECT_NEAR(box.minY, 5, 1e-9);
    EXPECT_NEAR(box.maxX, 21, 1e-9);
    EXPECT_NEAR(box.maxY, 19, 1e-9);
    const auto wide = glyphBounds(FolderOutlineGlyph::path(0, 0, 48, 24));
    EXPECT_NEAR(wide.minX, 15, 1e-9);
    EXPECT_NEAR(wide.maxX, 33, 1e-9);
}

TEST(ClaudeLogoShapeTest, NumberReader) {
    struct Case {
        const char* text;
        std::vector<double> numbers;
        std::size_t stopsAt;
    };
    const Case cases[] = {
        {"1.5-2.25.75", {1.5, -2.25, 0.75}, 11},
        {".5.5", {0.5, 0.5}, 4},
        {"1e-5", {1}, 1},
        {" ,-3, 4", {-3, 4}, 7},
    };
    for (const auto& [text, numbers, stopsAt] : cases) {
        std::size_t cursor = 0;
        std::vector<double> read;
        while (ClaudeLogoShape::numberFollows(text, cursor))
            read.push_back(ClaudeLogoShape::readNumber(text, cursor));
        EXPECT_EQ(read, numbers) << text;
        EXPECT_EQ(cursor, stopsAt) << text;
    }
    std::size_t cursor = 0;
    EXPECT_EQ(ClaudeLogoShape::readNumber("-x", cursor), 0);
    EXPECT_EQ(cursor, 1U);
}

std::vector<PathPoint> endPoints(const ShapePath& path) {
    std::vector<PathPoint> points;
    for (const auto& element : path)
        points.push_back(element.to);
    return points;
}

TEST(ClaudeLogoShapeTest, ParserCommands) {
    struct Case {
        const char* text;
        std::vector<PathPoint> points;
    };
    const Case cases[] = {
        {"M1 1 2 2 3 3", {{1, 1}, {2, 2}, {3, 3}}},
        {"m1 1 2 2 3 3", {{1, 1}, {3, 3}, {6, 6}}},
        {"1 2 3 4", {{1, 2}, {4, 6}}},
        {"M5 5H9V1", {{5, 5}, {9, 5}, {9, 1}}},
        {"M5 5h2v-3", {{5, 5}, {7, 5}, {7, 2}}},
        {"M1 1q2 2 3 3 4 4L7 7", {{1, 1}, {7, 7}}},
        {"", {}},
        {" , ,", {}},
    };
    for (const auto& [text, points] : cases)
        EXPECT_EQ(endPoints(ClaudeLogoShape::parseSVGPath(text)), points) << text;
}

TEST(ClaudeLogoShapeTest, RelativeCubicMeasuresEveryPointFromTheSegmentStart) {
    const auto path = ClaudeLogoShape::parseSVGPath("M10 10c1 0 2 1 3 3C0 0 1 1 2 2");
    ASSERT_EQ(path.size(), 3U);
    EXPECT_EQ(path[1], (PathElement{Kind::curveTo, {13, 13}, {11, 10}, {12, 11}}));
    EXPECT_EQ(path[2], (PathElement{Kind::curveTo, {2, 2}, {0, 0}, {1, 1}}));
}

TEST(ClaudeLogoShapeTest, TheMarkIsOneClosedOutlineInItsSquare) {
    const auto& mark = ClaudeLogoShape::basePath();
    ASSERT_GT(mark.size(), 20U);
    EXPECT_EQ(std::count_if(mark.begin(), mark.end(), [](const auto& e) { return e.kind == Kind::moveTo; }),
              1);
    EXPECT_EQ(mark.back().kind, Kind::close);
    const auto box = glyphBounds(mark);
    EXPECT_GE(box.minX, 0);
    EXPECT_GE(box.minY, 0);
    EXPECT_LE(box.maxX, 24);
    EXPECT_LE(box.maxY, 24);
}

// Damaged path texts, seeded so a failure repeats: every parse ends, numbers after a close and stray
// characters included. The libFuzzer target in Tests/Fuzz runs the same property on Clang.
TEST(ClaudeLogoShapeTest, EveryDamagedPathTextParsesToAnEnd) {
    const std::string alphabet = "mMlLhHvVcCzZqQaAsStTe0123456789.-+, \t\n#\xC3\xA9";
    std::mt19937 random(57);
    const std::string base = "m11.4 1h1.2l0.49 6.94c-1.01 2.62 -2.02 5.9 -2.53 6.56L12 23v1.2Z";
    for (int round = 0; round < 5000; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int edit = 0; edit < edits; ++edit) {
            const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            const char character = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, character);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = character;
                break;
            }
        }
        const auto path = ClaudeLogoShape::parseSVGPath(text);
        // Each element takes at least one character of the text.
        EXPECT_LE(path.size(), text.size()) << text;
    }
}

} // namespace
} // namespace vidav
