#include "Vidav/Creatures/MascotOverlayArt.h"

#include "ZovirOrez/Theme/VidavTheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vidav::MascotOverlayArt {

namespace {

constexpr double cellFraction = 0.0625;

} // namespace

ThemeColor sealC() {
    static const ThemeColor made = VidavTheme::done;
    return made;
}

std::vector<MascotGlyphPixel> pixels(std::span<const std::string_view> rows) {
    std::vector<MascotGlyphPixel> lit;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '#')
                lit.push_back({static_cast<int>(c), static_cast<int>(r)});
    return lit;
}

std::vector<MascotSpark> sparks(double t, bool reduceMotion, std::span<const MascotGridPoint> anchors) {
    if (anchors.empty())
        return {};
    if (reduceMotion)
        return {{anchors[0].x, anchors[0].y, 1.0, MascotSparkShape::star}};
    const double time = std::isfinite(t) ? t : 0.0;
    std::vector<MascotSpark> made;
    made.reserve(anchors.size());
    const auto count = static_cast<double>(anchors.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const double phase = time / sparkPeriod + static_cast<double>(i) / count;
        const double fraction = std::fmod(phase, 1.0);
        const double opacity = std::max(std::cos(2 * std::numbers::pi * fraction), 0.0) * 0.88 + 0.12;
        made.push_back({anchors[i].x, anchors[i].y, opacity, MascotSparkShape::dot});
    }
    return made;
}

bool isStill(bool animationsActive, std::optional<double> staticTime) {
    return !animationsActive && (!staticTime || *staticTime == 0);
}

std::vector<MascotOverlayFill> glyphFills(std::span<const std::string_view> rows, ThemeColor ink,
                                          double width) {
    const double cell = width * cellFraction;
    std::vector<MascotOverlayFill> made{{-0.5 * cell, -0.5 * cell, 6 * cell, {0, 0, 0, backingOpacity}}};
    for (const MascotGlyphPixel& pixel : pixels(rows))
        made.push_back({pixel.column * cell, pixel.row * cell, cell, ink});
    return made;
}

std::vector<MascotOverlayFill> sparkFills(const std::vector<MascotSpark>& sparks, double width) {
    const double cell = width * cellFraction;
    std::vector<MascotOverlayFill> made;
    for (const MascotSpark& spark : sparks) {
        ThemeColor ink = celebrateC;
        ink.alpha = spark.opacity;
        const auto fill = [&](double x, double y) { made.push_back({x * cell, y * cell, cell, ink}); };
        fill(spark.x, spark.y);
        if (spark.shape == MascotSparkShape::star) {
            fill(spark.x - 1, spark.y);
            fill(spark.x + 1, spark.y);
            fill(spark.x, spark.y - 1);
            fill(spark.x, spark.y + 1);
        }
    }
    return made;
}

std::vector<MascotOverlayFill> fills(MascotOverlay overlay, double width, bool still, double t,
                                     bool reduceMotion) {
    switch (overlay) {
    case MascotOverlay::none:
        return {};
    case MascotOverlay::celebrate:
        return sparkFills(sparks(reduceMotion ? 0.0 : t, reduceMotion, sparkAnchors), width);
    case MascotOverlay::error:
        return glyphFills(cross, alertC, width);
    case MascotOverlay::question:
        return glyphFills(question, alertC, width);
    case MascotOverlay::permission:
        return still ? glyphFills(bang, alertC, width) : std::vector<MascotOverlayFill>{};
    case MascotOverlay::seal:
        return glyphFills(tick, sealC(), width);
    }
    return {};
}

} // namespace vidav::MascotOverlayArt
