#include "ZovirOrez/Support/CubicBezierCurve.h"

namespace vidav {

namespace {

double cubicBezierComponent(double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

} // namespace

double CubicBezierCurve::value(double progress) const {
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    // x(t) is monotonic for control points inside 0...1: bisection finds t for the given x.
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (cubicBezierComponent(mid, x1, x2) < progress ? low : high) = mid;
    }
    return cubicBezierComponent((low + high) / 2, y1, y2);
}

} // namespace vidav
