// The curves behind the panel's named animations, as pure functions of time, so every animation can be
// checked without a window and handed to Qt as a custom easing curve with its settle time as the duration.
#pragma once

#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Support/CubicBezierCurve.h"

#include <chrono>

namespace vidav {

/// A spring from 0 to 1 described as (response, damping fraction): the period of the undamped spring in
/// seconds and the fraction of critical damping. Below 1 it overshoots; 1 is critically damped.
struct SpringCurve {
    double response = 0.5;
    double dampingFraction = 1.0;

    /// The position `seconds` after the start (0 at the start, 1 at rest).
    double value(double seconds) const;
    /// The first time after which the position stays within `tolerance` of 1.
    double settleTime(double tolerance = 0.001) const;

    bool operator==(const SpringCurve&) const = default;
};

/// One named animation: a spring (its duration is its settle time) or a timed Bézier curve.
struct AnimationCurve {
    enum class Kind { spring, bezier };
    Kind kind = Kind::bezier;
    SpringCurve spring;
    CubicBezierCurve bezier;
    /// The Bézier's duration; a spring's settle time.
    double durationSeconds = 0;

    /// The eased progress at `progress` (0...1) of the duration: what a custom easing curve returns. A
    /// spring ends exactly at 1.
    double eased(double progress) const;

    static AnimationCurve ofSpring(SpringCurve spring);
    static AnimationCurve ofBezier(CubicBezierCurve bezier, double seconds);
};

namespace NotchAnimationCurves {

/// The curve of a named animation.
AnimationCurve curve(NotchAnimation animation);

} // namespace NotchAnimationCurves

} // namespace vidav
