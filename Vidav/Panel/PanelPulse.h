// The two pulses of a working session in the collapsed panel: the writing caret's blink and the thinking
// label's breathing. Both are drawn as a few still frames a second on one shared clock: each frame redraws
// the window, so a pulse at the display's rate kept a core busy for a caret three pixels wide.
#pragma once

#include "Vidav/Panel/DecorationTicker.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <chrono>
#include <functional>

namespace vidav {

namespace PanelPulse {

/// Eight frames a second: enough for a fade to read as a fade, and both pulses change on the same frames.
inline constexpr Duration frameInterval = std::chrono::milliseconds{125};

/// The caret fades from 0.95 to 0.08 and back each second, eased in and out.
inline constexpr double caretBright = 0.95;
inline constexpr double caretDim = 0.08;
inline constexpr double caretHalfPeriodSeconds = 0.5;
/// The thinking label breathes from 1 to 0.55 and back in 1.4 s, along a sine.
inline constexpr double typingBright = 1.0;
inline constexpr double typingDim = 0.55;
inline constexpr double typingHalfPeriodSeconds = 0.7;

/// The caret's opacity `seconds` after the reference date.
[[nodiscard]] double caretOpacity(double seconds);
/// The thinking label's opacity `seconds` after the reference date.
[[nodiscard]] double typingOpacity(double seconds);

} // namespace PanelPulse

/// The pulses' frame clock: ticks every `PanelPulse::frameInterval` while something pulses; stopped, it rests
/// at the bright end of both pulses and keeps no timer.
class PanelPulseClock {
public:
    PanelPulseClock(MainQueue& queue, VidavClock clock);

    /// Starts or stops the clock; it runs while a pulse shows and motion is not reduced.
    void update(bool pulsing);
    bool isTicking() const { return ticker_.isRunning(); }
    double caretOpacity() const { return caretOpacity_; }
    double typingOpacity() const { return typingOpacity_; }
    /// The time of the last frame in seconds since the reference date, for the decorations that move along
    /// with the pulses (the typing indicator's band); it stands still while the clock is stopped.
    double seconds() const { return seconds_; }
    /// Told once per frame that changes a value.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void show(double caret, double typing, double seconds);

    VidavClock clock_;
    double caretOpacity_ = PanelPulse::caretBright;
    double typingOpacity_ = PanelPulse::typingBright;
    double seconds_ = 0;
    std::function<void()> changed_;
    DecorationTicker ticker_;
};

} // namespace vidav
