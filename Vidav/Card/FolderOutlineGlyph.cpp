#include "Vidav/Card/FolderOutlineGlyph.h"

#include <algorithm>

namespace vidav::FolderOutlineGlyph {

ShapePath path(double x, double y, double width, double height) {
    const double unit = std::min(width, height) / 24;
    const double originX = x + width / 2 - 12 * unit;
    const double originY = y + height / 2 - 12 * unit;
    const auto grid = [&](double a, double b) { return PathPoint{originX + a * unit, originY + b * unit}; };
    ShapePath shape;
    PathPoint current = grid(3, 9);
    shape.push_back({PathElement::Kind::moveTo, current, {}, {}});
    const auto line = [&](double a, double b) {
        current = grid(a, b);
        shape.push_back({PathElement::Kind::lineTo, current, {}, {}});
    };
    // A quadratic corner as the cubic with the same curve: each control point two thirds of the way from its
    // end to the quadratic's control point.
    const auto corner = [&](double a, double b, double controlA, double controlB) {
        const PathPoint to = grid(a, b);
        const PathPoint control = grid(controlA, controlB);
        const PathPoint control1{current.x + 2 * (control.x - current.x) / 3,
                                 current.y + 2 * (control.y - current.y) / 3};
        const PathPoint control2{to.x + 2 * (control.x - to.x) / 3, to.y + 2 * (control.y - to.y) / 3};
        shape.push_back({PathElement::Kind::curveTo, to, control1, control2});
        current = to;
    };
    line(3, 7);
    corner(5, 5, 3, 5);
    line(9, 5);
    line(11, 7);
    line(19, 7);
    corner(21, 9, 21, 7);
    line(21, 17);
    corner(19, 19, 21, 19);
    line(5, 19);
    corner(3, 17, 3, 19);
    shape.push_back({PathElement::Kind::close, grid(3, 9), {}, {}});
    return shape;
}

} // namespace vidav::FolderOutlineGlyph
