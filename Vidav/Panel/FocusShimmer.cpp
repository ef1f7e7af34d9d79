#include "Vidav/Panel/FocusShimmer.h"

#include <cmath>

namespace vidav {

double FocusShimmer::fraction(double phase) {
    return phase - std::floor(phase);
}

double FocusShimmer::phaseAt(double seconds) {
    return fraction(seconds / period);
}

ShimmerGradient FocusShimmer::spectrum(double phase, const Stops& stops) {
    const double f = fraction(phase);
    ShimmerGradient gradient{f - 1, 0.5, f + 1, 0.5, {}};
    gradient.colors.assign(stops.begin(), stops.end());
    gradient.colors.insert(gradient.colors.end(), stops.begin() + 1, stops.end());
    return gradient;
}

ShimmerGradient FocusShimmer::band(double phase) {
    const double center = fraction(phase) * 1.36 - 0.18;
    const ShimmerColor clear{1, 1, 1, 0};
    return {center - 0.18, 0.5, center + 0.18, 0.5, {clear, {1, 1, 1, 0.33}, clear}};
}

FocusWordClock::FocusWordClock(MainQueue& queue, VidavClock clock)
    : clock_(clock), ticker_(queue, clock, frameInterval,
                             [this](double seconds) { setPhase(FocusShimmer::phaseAt(seconds)); }) {}

void FocusWordClock::update(bool on, bool reduceMotion, std::optional<double> frozenPhase) {
    if (!on || reduceMotion || frozenPhase) {
        ticker_.stop();
        setPhase(frozenPhase ? *frozenPhase : 0);
        return;
    }
    if (!ticker_.isRunning())
        setPhase(FocusShimmer::phaseAt(secondsSinceReferenceDate(clock_())));
    ticker_.start();
}

void FocusWordClock::setPhase(double phase) {
    if (phase_ == phase)
        return;
    phase_ = phase;
    if (changed_)
        changed_();
}

} // namespace vidav
