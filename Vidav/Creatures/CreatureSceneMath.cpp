#include "Vidav/Creatures/CreatureSceneMath.h"

#include "Vidav/Creatures/MascotMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vidav::CreatureSceneMath {

double atEaseBreathScale(double t) {
    // The phase keeps the sign of t, as the truncating remainder does.
    const double p = std::fmod(t / 4.5, 1.0);
    if (p >= 0.8)
        return 1;
    const double v = p < 0.35 ? 0.5 - 0.5 * std::cos(std::numbers::pi * p / 0.35)
                              : 0.5 + 0.5 * std::cos(std::numbers::pi * (p - 0.35) / 0.45);
    return 1 + 0.02 * std::max(v, 0.0);
}

double lerp(std::span<const Keyframe> keys, double x) {
    if (keys.empty())
        return 0;
    if (x <= keys.front().first)
        return keys.front().second;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (x <= keys[i].first) {
            const auto& [x0, y0] = keys[i - 1];
            const auto& [x1, y1] = keys[i];
            return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
        }
    }
    return keys.back().second;
}

double workBounce(double t, const CreatureRhythm& rhythm) {
    const double cycle = rhythm.workPauseCycle;
    double pause = 0;
    if (cycle > 0) {
        const std::int64_t n = MascotMotion::windowIndex(t / cycle);
        const std::uint64_t seed = rhythm.quirkSeed;
        if (MascotMotion::unitValue(n, seed ^ 0x9D2C) > 0.3) {
            const double start = cycle * (0.2 + 0.55 * MascotMotion::unitValue(n, seed));
            const double local = t - cycle * static_cast<double>(n) - start;
            if (local >= 0 && local < 1.2)
                pause = std::sin(std::numbers::pi * local / 1.2);
        }
    }
    return 0.3 * std::sin(2 * std::numbers::pi * t / 2.9) * pause +
           std::sin(2 * std::numbers::pi * t / 0.4) * (1 - pause);
}

} // namespace vidav::CreatureSceneMath
