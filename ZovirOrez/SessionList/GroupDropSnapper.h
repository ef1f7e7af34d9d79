// Where a dragged group header drops: the gaps between the measured headers, the gap nearest the pointer
// within the band of groups the dragged one may move among, and the group's new index. Pure geometry in the
// list's coordinate space, y growing downwards; its slot is also the pointer slot of card drops.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace vidav {

struct GroupDropSnapper {
    /// A drop line: the gap above group `index` (or, past the last group, the gap after it).
    struct Slot {
        int index = 0; ///< the slot number; for card drops the position of a candidate seat
        double y = 0;  ///< the drop line's height in the list
        bool operator==(const Slot&) const = default;
    };
    struct Snapped {
        Slot slot;                  ///< the chosen slot within the band
        bool clampedToBand = false; ///< the pointer is nearer a slot above the band than any slot in it
        bool operator==(const Snapped&) const = default;
    };
    /// The half-open range lower..<upper of group indices the dragged group may move among; its slots lower
    /// up to and including upper are admissible, so the gap after the band's last group is always reachable.
    struct Band {
        int lower = 0;
        int upper = 0;
    };

    /// One slot half a gap below each header top, then one half a gap below the content's bottom; none
    /// without headers.
    [[nodiscard]] static std::vector<Slot> slots(std::span<const double> headerTops, double contentBottom,
                                                 double gap);
    /// The in-band slot nearest the pointer; ties go to the earlier slot. `dragged` plays no part. Expects
    /// at least one slot.
    [[nodiscard]] static Slot snap(double pointerY, std::span<const Slot> slots, int dragged, Band band);
    /// The same choice, and whether the pointer sits nearer a slot above the band's top edge.
    [[nodiscard]] static Snapped snapInBand(double pointerY, std::span<const Slot> slots, int dragged,
                                            Band band);
    /// The dragged group's index after dropping on `slot`; none for its own slot and the one after it.
    [[nodiscard]] static std::optional<int> destination(int slot, int dragged);
};

} // namespace vidav
