#include "Vidav/Creatures/MascotDisplayList.h"

#include <cmath>
#include <utility>

namespace vidav {

void MascotDisplayList::rect(CreatureRect rect, CreatureRGB colour, double opacity, MascotShapeLayer layer) {
    shapes.push_back(
        {.kind = MascotShapeKind::rect, .layer = layer, .rect = rect, .colour = colour, .opacity = opacity});
}

void MascotDisplayList::quad(const std::array<CreaturePoint, 4>& corners, CreatureRGB colour, double opacity,
                             MascotShapeLayer layer) {
    shapes.push_back({.kind = MascotShapeKind::quad,
                      .layer = layer,
                      .corners = corners,
                      .colour = colour,
                      .opacity = opacity});
}

void MascotDisplayList::halo(CreatureRect square, double blur, CreatureRGB colour, double opacity) {
    shapes.push_back(
        {.kind = MascotShapeKind::halo, .rect = square, .colour = colour, .opacity = opacity, .blur = blur});
}

void MascotDisplayList::letter(CreaturePoint centre, double fontSize, CreatureRGB colour, double opacity,
                               std::string text) {
    shapes.push_back({.kind = MascotShapeKind::letter,
                      .rect = {centre.x, centre.y, 0, 0},
                      .colour = colour,
                      .opacity = opacity,
                      .fontSize = fontSize,
                      .text = std::move(text)});
}

double finiteSceneTime(double t) {
    return std::isfinite(t) ? t : 0;
}

namespace MascotHalo {

double easeInOut(double x) {
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return 1;
    // x(s) rises with s, so halving finds the curve's parameter for x to well below a pixel's worth.
    const auto bezier = [](double s, double p1, double p2) {
        const double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    double low = 0;
    double high = 1;
    for (int step = 0; step < 40; ++step) {
        const double mid = (low + high) / 2;
        (bezier(mid, 0.42, 0.58) < x ? low : high) = mid;
    }
    return bezier((low + high) / 2, 0, 1);
}

double opacity(double t, double speed, std::optional<double> askStart) {
    if (!askStart || !(speed > 0) || !std::isfinite(t))
        return 0;
    const double elapsed = t / speed - *askStart;
    if (!(elapsed > 0) || !std::isfinite(elapsed))
        return 0;
    const double x = 2 * elapsed;
    const double whole = std::floor(x);
    const double eased = easeInOut(x - whole);
    const bool rising = std::fmod(whole, 2.0) == 0;
    return 0.12 * (rising ? eased : 1 - eased);
}

void add(MascotDisplayList& list, double size, CreatureRGB colour, double opacity) {
    if (!(opacity > 0))
        return;
    const double diameter = 0.8 * size;
    const double inset = (size - diameter) / 2;
    list.halo({inset, inset, diameter, diameter}, 0.05 * size, colour, opacity);
}

} // namespace MascotHalo

} // namespace vidav
