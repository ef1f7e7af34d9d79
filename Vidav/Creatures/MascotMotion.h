// The seeded curves every mascot shares: a number in [0, 1) from an index and a seed, the eyelid's blink and
// the typing beat. Pure functions of their arguments, so two mascots with one seed move in step and any
// frame can be drawn again exactly.
#pragma once

#include <cstdint>

namespace vidav::MascotMotion {

/// floor(x) as a 64-bit index; a non-finite x, or one whose floor leaves the 64-bit range, reads as index 0.
std::int64_t windowIndex(double x);

/// The seeded unit value u(n, seed): the SplitMix64 output for the state n + seed × 0xBF58476D1CE4E5B9
/// (wrapping), reduced to six decimals, 0 ... 0.999999.
double unitValue(std::int64_t n, std::uint64_t seed);

/// Eyelid openness at `t` seconds, 1 open, 0 shut: one 0.14-s blink in each 4-s window at a seeded moment,
/// with a seeded second blink 0.22 s after it in about 18 % of the windows; exactly 1 between blinks.
double blink(double t, std::uint64_t seed);

struct TypingStroke {
    bool active = false;   ///< a key is struck in this beat
    std::int64_t slot = 0; ///< the beat holding t: floor(t / cadence)
    bool operator==(const TypingStroke&) const = default;
};
/// The typing beat of `t` for beats `cadence` seconds long; a key is struck in about 82 % of them.
TypingStroke typingStroke(double t, double cadence, std::uint64_t seed);

} // namespace vidav::MascotMotion
