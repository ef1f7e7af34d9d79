// The moving colours of the focus switch's word: a spectrum that slides one word-width per period under a
// white highlight band, both as horizontal gradients in the word's unit square.
#pragma once

#include "Vidav/Panel/DecorationTicker.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vidav {

struct ShimmerColor {
    double red = 0, green = 0, blue = 0, opacity = 1;
    bool operator==(const ShimmerColor&) const = default;
};

/// A linear gradient from `start` to `end` (unit points: x across the word, y 0.5), colours evenly spread.
struct ShimmerGradient {
    double startX = 0, startY = 0.5, endX = 0, endY = 0.5;
    std::vector<ShimmerColor> colors;
    bool operator==(const ShimmerGradient&) const = default;
};

namespace FocusShimmer {

/// One sweep every this many seconds.
inline constexpr double period = 6;

/// The fractional part of `phase`: 1.25 draws as 0.25.
double fraction(double phase);
/// The phase at `seconds` since the reference date.
double phaseAt(double seconds);
/// The theme's working, done, idle, parked colours and working again, so the spectrum wraps without a seam.
using Stops = std::array<ShimmerColor, 5>;
/// The stops followed by the stops without the first (nine colours) from (f − 1, 0.5) to (f + 1, 0.5).
ShimmerGradient spectrum(double phase, const Stops& stops);
/// Clear, white at 0.33, clear, centred on f × 1.36 − 0.18, 0.36 wide.
ShimmerGradient band(double phase);

} // namespace FocusShimmer

/// The focus word's frame clock: at most 30 frames a second, only while the focus is on and neither
/// reduce motion nor a frozen phase pauses it.
class FocusWordClock {
public:
    static constexpr Duration frameInterval = std::chrono::microseconds{33'334};

    FocusWordClock(MainQueue& queue, VidavClock clock);

    /// Updates the inputs; the clock starts or stops to match.
    void update(bool on, bool reduceMotion, std::optional<double> frozenPhase);
    /// The phase to draw now.
    double phase() const { return phase_; }
    bool isTicking() const { return ticker_.isRunning(); }
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void setPhase(double phase);

    VidavClock clock_;
    double phase_ = 0;
    std::function<void()> changed_;
    DecorationTicker ticker_;
};

} // namespace vidav
