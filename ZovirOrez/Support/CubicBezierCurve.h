// A cubic Bézier timing curve, as CSS and Qt define them: the panel's named animations and the card's
// moving decorations ease along it.
#pragma once

namespace vidav {

/// A cubic Bézier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1), as CSS and Qt define them.
struct CubicBezierCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    /// The eased progress at `progress` (0...1) of the duration.
    double value(double progress) const;

    bool operator==(const CubicBezierCurve&) const = default;

    static constexpr CubicBezierCurve easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr CubicBezierCurve easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr CubicBezierCurve easeInOut() { return {0.42, 0, 0.58, 1}; }
};

} // namespace vidav
