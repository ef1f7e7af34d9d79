// The panel's own small switch (a pill track with a sliding pill knob) and the focus-lens switch built on it.
#pragma once

#include <string_view>

namespace vidav {

struct PanelSwitchStyle {
    /// The size the switch occupies and that answers clicks; the drawn switch is centred in it and may
    /// overflow a smaller seat.
    double seatWidth = 36;
    double seatHeight = 16;

    static constexpr double trackWidth = 36;
    static constexpr double trackHeight = 16;
    static constexpr double knobWidth = 21;
    static constexpr double knobHeight = 13;
    static constexpr double knobPadding = 1.5;
    static constexpr double knobEdgeWidth = 1;
    static constexpr double animationSeconds = 0.12;

    /// The theme token the track is filled with.
    [[nodiscard]] static std::string_view trackInk(bool on) { return on ? "working" : "switchTrackOff"; }
    /// The knob's left edge in the track: against its left end when off, its right end when on.
    [[nodiscard]] static double knobX(bool on) {
        return on ? trackWidth - knobPadding - knobWidth : knobPadding;
    }
    [[nodiscard]] static double knobY() { return (trackHeight - knobHeight) / 2; }
    /// How long a flip animates: not at all with reduce motion.
    [[nodiscard]] static double flipSeconds(bool reduceMotion) { return reduceMotion ? 0 : animationSeconds; }
};

/// The focus-lens switch: the focus word, then the switch in a seat scaled down into a smaller frame.
namespace FocusSwitchLayout {

inline constexpr PanelSwitchStyle seat{54, 24};
inline constexpr double scale = 0.8;
inline constexpr double frameWidth = 43.2;
inline constexpr double frameHeight = 19.2;
inline constexpr double spacing = 6;

} // namespace FocusSwitchLayout

} // namespace vidav
