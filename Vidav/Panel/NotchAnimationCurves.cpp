#include "Vidav/Panel/NotchAnimationCurves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vidav {

namespace {

double angularFrequency(double response) {
    return 2 * std::numbers::pi / std::max(response, 1e-6);
}

/// Distance from rest bounded from above, decreasing in time: the envelope of an underdamped spring, the
/// exact distance of a critically or over-damped one.
double restDistanceBound(const SpringCurve& spring, double t) {
    const double omega = angularFrequency(spring.response);
    const double zeta = spring.dampingFraction;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        const double ratio = zeta * omega / damped;
        return std::exp(-zeta * omega * t) * std::sqrt(1 + ratio * ratio);
    }
    return std::abs(1 - spring.value(t));
}

} // namespace

double SpringCurve::value(double seconds) const {
    if (seconds <= 0)
        return 0;
    const double omega = angularFrequency(response);
    const double zeta = dampingFraction;
    const double t = seconds;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) *
                       (std::cos(damped * t) + (zeta * omega / damped) * std::sin(damped * t));
    }
    if (zeta == 1)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    // Over-damped: two real roots.
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    const double c2 = r1 / (r1 - r2);
    const double c1 = 1 - c2;
    return 1 - (c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t));
}

double SpringCurve::settleTime(double tolerance) const {
    // The bound decreases in time: find where it drops below the tolerance by doubling, then bisection.
    double high = std::max(response, 0.01);
    while (restDistanceBound(*this, high) > tolerance && high < 1e4)
        high *= 2;
    double low = 0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (restDistanceBound(*this, mid) > tolerance ? low : high) = mid;
    }
    return high;
}

double AnimationCurve::eased(double progress) const {
    if (progress >= 1)
        return 1;
    if (kind == Kind::bezier)
        return bezier.value(progress);
    return spring.value(std::max(progress, 0.0) * durationSeconds);
}

AnimationCurve AnimationCurve::ofSpring(SpringCurve spring) {
    AnimationCurve curve;
    curve.kind = Kind::spring;
    curve.spring = spring;
    curve.durationSeconds = spring.settleTime();
    return curve;
}

AnimationCurve AnimationCurve::ofBezier(CubicBezierCurve bezier, double seconds) {
    AnimationCurve curve;
    curve.kind = Kind::bezier;
    curve.bezier = bezier;
    curve.durationSeconds = seconds;
    return curve;
}

AnimationCurve NotchAnimationCurves::curve(NotchAnimation animation) {
    switch (animation) {
    case NotchAnimation::open:
        return AnimationCurve::ofSpring({0.42, 0.82});
    case NotchAnimation::close:
        return AnimationCurve::ofSpring({0.38, 1.0});
    case NotchAnimation::pop:
        return AnimationCurve::ofSpring({0.3, 0.65});
    case NotchAnimation::micro:
        return AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.12);
    case NotchAnimation::hoverPrehover:
        return AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.21);
    case NotchAnimation::crossfade:
        return AnimationCurve::ofBezier(CubicBezierCurve::easeInOut(), 0.18);
    case NotchAnimation::pillWidthRelax:
        return AnimationCurve::ofSpring({0.35, 0.9});
    }
    return {};
}

} // namespace vidav
