// Time types shared by every component.
#pragma once

#include <chrono>

namespace vidav {

/// A moment as the cards, hook payloads and stored files carry it: wall-clock time. Deadlines that must not
/// move with the wall clock read `std::chrono::steady_clock` instead.
using TimePoint = std::chrono::system_clock::time_point;
using Duration = std::chrono::system_clock::duration;

/// The time of "nothing known": 1901-01-01 UTC. Far enough back for every real time to come after it, and
/// near enough that `now - distantPast` still fits a `Duration` (`TimePoint::min()` would overflow it).
inline constexpr TimePoint distantPast{std::chrono::seconds{-2177452800}};

} // namespace vidav
