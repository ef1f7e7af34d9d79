#include "Vidav/Panel/PanelPulse.h"

#include <cmath>
#include <numbers>

namespace vidav {

namespace {

/// Where a back-and-forth of two halves of `halfPeriod` seconds stands at `seconds`: 0 at the bright end,
/// 1 at the dim end.
double panelPulseLeg(double seconds, double halfPeriod) {
    const double cycle = std::fmod(seconds, 2 * halfPeriod);
    const double within = cycle < 0 ? cycle + 2 * halfPeriod : cycle;
    return within < halfPeriod ? within / halfPeriod : 2 - within / halfPeriod;
}

double panelPulseInOutQuad(double t) {
    return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
}

double panelPulseInOutSine(double t) {
    return (1 - std::cos(std::numbers::pi * t)) / 2;
}

} // namespace

double PanelPulse::caretOpacity(double seconds) {
    const double eased = panelPulseInOutQuad(panelPulseLeg(seconds, caretHalfPeriodSeconds));
    return caretBright + (caretDim - caretBright) * eased;
}

double PanelPulse::typingOpacity(double seconds) {
    const double eased = panelPulseInOutSine(panelPulseLeg(seconds, typingHalfPeriodSeconds));
    return typingBright + (typingDim - typingBright) * eased;
}

PanelPulseClock::PanelPulseClock(MainQueue& queue, VidavClock clock)
    : clock_(clock), ticker_(queue, clock, PanelPulse::frameInterval, [this](double seconds) {
          show(PanelPulse::caretOpacity(seconds), PanelPulse::typingOpacity(seconds), seconds);
      }) {}

void PanelPulseClock::update(bool pulsing) {
    if (!pulsing) {
        ticker_.stop();
        show(PanelPulse::caretBright, PanelPulse::typingBright, seconds_);
        return;
    }
    if (!ticker_.isRunning()) {
        const double seconds = secondsSinceReferenceDate(clock_());
        show(PanelPulse::caretOpacity(seconds), PanelPulse::typingOpacity(seconds), seconds);
    }
    ticker_.start();
}

void PanelPulseClock::show(double caret, double typing, double seconds) {
    if (caret == caretOpacity_ && typing == typingOpacity_ && seconds == seconds_)
        return;
    caretOpacity_ = caret;
    typingOpacity_ = typing;
    seconds_ = seconds;
    if (changed_)
        changed_();
}

} // namespace vidav
