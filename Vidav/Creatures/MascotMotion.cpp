#include "Vidav/Creatures/MascotMotion.h"

#include <algorithm>
#include <cmath>

namespace vidav::MascotMotion {

namespace {

/// The lid closes over the first 40 % of a blink and opens over the rest.
double blinkShape(double phase) {
    return phase < 0.4 ? 1 - phase / 0.4 : (phase - 0.4) / 0.6;
}

double oneBlink(double local) {
    return local >= 0 && local < 0.14 ? blinkShape(local / 0.14) : 1;
}

} // namespace

std::int64_t windowIndex(double x) {
    const double floored = std::floor(x);
    // 2^63 is exact as a double; anything at or past it (or NaN, which fails both) has no index.
    if (!(floored >= -9223372036854775808.0 && floored < 9223372036854775808.0))
        return 0;
    return static_cast<std::int64_t>(floored);
}

double unitValue(std::int64_t n, std::uint64_t seed) {
    std::uint64_t z = static_cast<std::uint64_t>(n) + seed * 0xBF58476D1CE4E5B9ull + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    return static_cast<double>(z % 1'000'000) / 1'000'000.0;
}

double blink(double t, std::uint64_t seed) {
    const std::int64_t k = windowIndex(t * 0.25);
    const double start = (unitValue(k, seed) * 0.6 + 0.15) * 4;
    const double local = (t - static_cast<double>(k) * 4) - start;
    const double first = oneBlink(local);
    if (unitValue(k, seed ^ 0xB11) >= 0.18)
        return first;
    return std::min(oneBlink(local - 0.22), first);
}

TypingStroke typingStroke(double t, double cadence, std::uint64_t seed) {
    const std::int64_t slot = windowIndex(t / cadence);
    return {unitValue(slot, seed) > 0.18, slot};
}

} // namespace vidav::MascotMotion
