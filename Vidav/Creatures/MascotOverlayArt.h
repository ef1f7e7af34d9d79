// The small signs drawn over a mascot, as plain geometry on the mascot's 16-cell grid: the 5 × 5 pixel glyphs
// (cross, question mark, exclamation mark, tick) on a dark backing in the top-left corner, and the
// celebration sparks that pulse at three anchors. The overlay layer paints what `fills` lists; nothing here
// knows a toolkit.
#pragma once

#include "Vidav/Creatures/MascotStatus.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vidav {

/// One lit pixel of a glyph: its column and row in the 5 × 5 art, row 0 at the top.
struct MascotGlyphPixel {
    int column = 0;
    int row = 0;
    bool operator==(const MascotGlyphPixel&) const = default;
};

/// A spark fills one cell (`dot`) or a plus of five cells (`star`).
enum class MascotSparkShape { dot, star };

/// One spark at a grid point (cells), with its opacity.
struct MascotSpark {
    double x = 0;
    double y = 0;
    double opacity = 1;
    MascotSparkShape shape = MascotSparkShape::dot;
    bool operator==(const MascotSpark&) const = default;
};

/// A point of the grid, in cells.
struct MascotGridPoint {
    double x = 0;
    double y = 0;
    bool operator==(const MascotGridPoint&) const = default;
};

/// One filled square of the layer, in the units of the width it was made for (points), with its colour.
struct MascotOverlayFill {
    double x = 0;
    double y = 0;
    double side = 0;
    ThemeColor color;
    bool operator==(const MascotOverlayFill&) const = default;
};

namespace MascotOverlayArt {

using Rows = std::array<std::string_view, 5>;

inline constexpr Rows cross{"#...#", ".#.#.", "..#..", ".#.#.", "#...#"};
inline constexpr Rows question{".###.", "#...#", "..##.", ".....", "..#.."};
inline constexpr Rows bang{"..#..", "..#..", "..#..", ".....", "..#.."};
inline constexpr Rows tick{"....#", "....#", "#..#.", ".#.#.", "..#.."};

inline constexpr std::array<MascotGridPoint, 3> sparkAnchors{{{2.0, 2.5}, {5.0, 1.0}, {0.5, 5.5}}};

/// The glyphs' ink for a failure or an open prompt, the sparks' and the seal's.
inline constexpr ThemeColor alertC{1.0, 0.24, 0.0, 1.0};
inline constexpr ThemeColor celebrateC{1.0, 0.94, 0.3, 1.0};
ThemeColor sealC();

/// The backing behind every glyph: black at this opacity.
inline constexpr double backingOpacity = 0.7;
/// Scene seconds of one spark pulse.
inline constexpr double sparkPeriod = 1.6;
/// The sparks' scene interval while they animate.
inline constexpr double sparkInterval = 0.12;

/// The lit pixels of `rows`, row by row, left to right ("#" lit, anything else empty).
std::vector<MascotGlyphPixel> pixels(std::span<const std::string_view> rows);

/// The sparks at scene time `t` (a non-finite time reads as 0): with reduce motion one full star at the
/// first anchor (none without anchors); otherwise one dot per anchor pulsing between 0.12 and 1.0 with
/// period 1.6 s, the anchors spread evenly over the period.
std::vector<MascotSpark> sparks(double t, bool reduceMotion, std::span<const MascotGridPoint> anchors);

/// Whether the layer shows a still frame: not animating and no static time other than 0.
bool isStill(bool animationsActive, std::optional<double> staticTime);

/// The squares of one glyph on a canvas `width` wide: the backing first, then each lit pixel in `ink`.
std::vector<MascotOverlayFill> glyphFills(std::span<const std::string_view> rows, ThemeColor ink,
                                          double width);
/// The squares of `sparks` on a canvas `width` wide: a dot one cell, a star its centre then left, right,
/// up and down.
std::vector<MascotOverlayFill> sparkFills(const std::vector<MascotSpark>& sparks, double width);

/// Everything the layer paints for `overlay`: `still` as `isStill` says, `t` the sparks' scene time.
std::vector<MascotOverlayFill> fills(MascotOverlay overlay, double width, bool still, double t,
                                     bool reduceMotion);

} // namespace MascotOverlayArt

} // namespace vidav
