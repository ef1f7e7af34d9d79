#include "Vidav/Card/ManualDoneTick.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vidav {

ManualDoneTick::Face ManualDoneTick::face(bool manuallyDone, bool isSealed, bool pointerInSeat,
                                          bool cardHovered) {
    Face face;
    face.checked = manuallyDone || isSealed;
    if (face.checked)
        face.ink = "done";
    else if (pointerInSeat)
        face.ink = "textPrimary";
    else if (cardHovered)
        face.ink = "textSecondary";
    else
        face.ink = "textTertiary";
    const char* key = manuallyDone ? "tick_marked" : isSealed ? "tick_sealed" : "tick_mark";
    face.hoverKey = key;
    face.spokenKey = std::string(key) + "_spoken";
    return face;
}

ManualDoneTick::Click ManualDoneTick::click(bool manuallyDone, bool isSealed, bool reduceMotion) {
    if (isSealed && !manuallyDone)
        return Click{.vetoSeal = true, .toggle = false, .celebrate = false};
    return Click{.vetoSeal = false, .toggle = true, .celebrate = !manuallyDone && !reduceMotion};
}

std::array<TickBurst::Dot, TickBurst::dotCount> TickBurst::dots(double p) {
    std::array<Dot, dotCount> dots;
    const double progress = std::clamp(p, 0.0, 1.0);
    const double distance = reach * std::pow(progress, 0.55);
    for (int i = 0; i < dotCount; ++i) {
        const double angle = i * 2 * std::numbers::pi / dotCount - std::numbers::pi / 2;
        const bool even = i % 2 == 0;
        dots[static_cast<std::size_t>(i)] = Dot{.x = std::cos(angle) * distance,
                                                .y = std::sin(angle) * distance,
                                                .diameter = even ? 3.0 : 2.0,
                                                .ink = even ? "done" : "celebrate",
                                                .opacity = std::max(1 - progress, 0.0)};
    }
    return dots;
}

} // namespace vidav
