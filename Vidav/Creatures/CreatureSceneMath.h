// Three small curves the creature scenes and the Vodav pose share: the at-ease breath, piecewise-linear
// interpolation through keyframes and the working creature's typing bounce.
#pragma once

#include "Vidav/Creatures/SpeciesRecord.h"

#include <span>
#include <utility>

namespace vidav::CreatureSceneMath {

/// (progress, value), sorted by progress.
using Keyframe = std::pair<double, double>;

/// The breathing factor at `t` seconds: one 4.5-s breath, 1.575 s in, 2.025 s out, 0.9 s of rest at exactly
/// 1; it peaks at 1.02.
double atEaseBreathScale(double t);

/// The value at `x` of the line through `keys`: 0 without keys, the first value at or before the first key,
/// the last value beyond the last.
double lerp(std::span<const Keyframe> keys, double x);

/// The working creature's vertical bob at `t`: a 0.4-s typing bob that in about 70 % of the rhythm's work
/// cycles gives way for 1.2 s to a slow 2.9-s sway at 0.3 of the height. A cycle of 0 or less has no pause.
double workBounce(double t, const CreatureRhythm& rhythm);

} // namespace vidav::CreatureSceneMath
