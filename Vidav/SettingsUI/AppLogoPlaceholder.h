// The picture the application's logo shows when no mark can be found: a small pixel creature.
#pragma once

#include "ZovirOrez/Theme/ThemeColor.h"

#include <vector>

namespace vidav::AppLogoPlaceholder {

/// One filled rectangle of the picture, in the canvas's pixels; `radius` 0 is a square corner.
struct Shape {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double radius = 0;
    ThemeColor color;
    bool operator==(const Shape&) const = default;
};

/// The shapes for a canvas of `width` × `height`, in drawing order: inset by a tenth of the width, on a grid
/// of a sixteenth of what is left of the width (for both axes); the white tile only with the background; the
/// body grey 0.1 with the background, 0.5 without; `orange` eyes with white glints.
std::vector<Shape> shapes(double width, double height, bool showBackground, ThemeColor orange);

} // namespace vidav::AppLogoPlaceholder
