#include "Vidav/Panel/NotchPanelShape.h"

#include <algorithm>

namespace vidav {

namespace {

// Where the control points sit along a curve's tangents: the shoulders bend into the corner of the
// rectangle, concave; the bottom corners are a little tighter than circular arcs.
constexpr double shoulderFactor = 0.35;
constexpr double cornerFactor = 0.38;

PathElement move(double x, double y) {
    return {PathElement::Kind::moveTo, {x, y}, {}, {}};
}

PathElement line(double x, double y) {
    return {PathElement::Kind::lineTo, {x, y}, {}, {}};
}

PathElement curve(PathPoint to, PathPoint control1, PathPoint control2) {
    return {PathElement::Kind::curveTo, to, control1, control2};
}

} // namespace

ShapePath NotchPanelShape::path(const PanelRect& r) const {
    const double e = topExtension;
    const double top = r.top();
    const double bottom = std::max(r.bottom(), top + minHeight);
    const double k = std::min({bottomRadius, r.width * 0.25, (bottom - top) * 0.5});
    const double left = r.left();
    const double right = r.right();
    return {
        move(left - e, top),
        line(right + e, top),
        curve({right, top + e}, {right + shoulderFactor * e, top}, {right, top + shoulderFactor * e}),
        line(right, bottom - k),
        curve({right - k, bottom}, {right, bottom - cornerFactor * k}, {right - cornerFactor * k, bottom}),
        line(left + k, bottom),
        curve({left, bottom - k}, {left + cornerFactor * k, bottom}, {left, bottom - cornerFactor * k}),
        line(left, top + e),
        curve({left - e, top}, {left, top + shoulderFactor * e}, {left - shoulderFactor * e, top}),
        {PathElement::Kind::close, {}, {}, {}},
    };
}

namespace Line {

ShapePath path(const PanelRect& r) {
    const double middle = r.top() + r.height / 2;
    return {move(r.left(), middle), line(r.right(), middle)};
}

} // namespace Line

} // namespace vidav
