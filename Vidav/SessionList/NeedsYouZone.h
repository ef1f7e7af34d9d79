// The needs-you zone's own decisions: how a cooling card looks while it fades, what the plate's header says
// and speaks, and when the cards scroll inside the plate.
#pragma once

#include <cstddef>
#include <string>

namespace vidav::NeedsYouZone {

/// From this many cards on, the zone's cards scroll inside a box of at most `scrollMaxHeight`.
inline constexpr std::size_t scrollsFrom = 4;
inline constexpr double scrollMaxHeight = 228;

/// How a card row of the zone is drawn.
struct RowLook {
    double saturation = 1;
    double opacity = 1;
    bool takesClicks = true;
    bool operator==(const RowLook&) const = default;
};

/// A cooling row fades from full colour to 15 % saturation and half opacity as its warmth falls from 1 to
/// 0, and takes no clicks: its ask is already answered.
RowLook rowLook(bool cooling, double warmth);

/// The header's spoken title: the label, and while the zone holds cards, a middle dot and their count
/// ("NEEDS YOU · 1"). The held empty plate says the label alone.
std::string headerTitle(const std::string& label, int count);

} // namespace vidav::NeedsYouZone
