// The small round tick in a card's rail: its faces, what a click does, and the celebration a mark plays
// (an icon pulse and a burst of nine dots, drawn additively).
#pragma once

#include <array>
#include <string>

namespace vidav {

struct ManualDoneTick {
    struct Face {
        bool checked = false;  ///< "checkmark.circle", else "circle"
        std::string ink;       ///< theme token
        std::string hoverKey;  ///< localisation key of the hover text
        std::string spokenKey; ///< localisation key of the spoken label
        bool operator==(const Face&) const = default;
    };

    /// The first of: marked by the user, sealed by evidence, neither.
    [[nodiscard]] static Face face(bool manuallyDone, bool isSealed, bool pointerInSeat, bool cardHovered);

    struct Click {
        /// Evidence sealed a card the user did not mark: the click only vetoes the seal.
        bool vetoSeal = false;
        /// Otherwise the card's done mark is toggled.
        bool toggle = false;
        /// The celebration plays: only when the click marks the card and motion is not reduced.
        bool celebrate = false;
        bool operator==(const Click&) const = default;
    };

    [[nodiscard]] static Click click(bool manuallyDone, bool isSealed, bool reduceMotion);

    static constexpr double seatWidth = 22;
    static constexpr double iconSize = 15;
    /// The pulse: jump to 0.9, to 1.05 over 0.15 s, back to 1.0 over 0.1 s.
    static constexpr double pulseStart = 0.9;
    static constexpr double pulsePeak = 1.05;
    static constexpr double pulseRiseSeconds = 0.15;
    static constexpr double pulseSettleSeconds = 0.1;
};

struct TickBurst {
    struct Dot {
        double x = 0; ///< from the tick's centre, y grows downwards
        double y = 0;
        double diameter = 0;
        std::string ink;
        double opacity = 0;
        bool operator==(const Dot&) const = default;
    };

    static constexpr int dotCount = 9;
    static constexpr double reach = 20;
    static constexpr double seconds = 0.3;

    /// The dots at progress `p` (0 at the start, 1 at rest, where all are transparent). Dot i leaves at
    /// i·2π/9 − π/2 (the first straight up), 20·p^0.55 out; even dots are 3 across in the done ink, odd
    /// ones 2 across in the celebration ink.
    [[nodiscard]] static std::array<Dot, dotCount> dots(double p);
};

} // namespace vidav
