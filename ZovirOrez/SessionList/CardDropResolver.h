// Where a dragged card drops: the seats it may land on (candidates), the seat nearest the pointer or the
// group that refuses the card (verdict), and the group and seat the drop means (target). Stateless and pure,
// in the list's coordinate space with y growing downwards.
#pragma once

#include "ZovirOrez/SessionList/GroupDropSnapper.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vidav {

struct CardDropResolver {
    CardDropResolver() = delete;

    /// One group as drawn when the drag starts.
    struct DrawnGroup {
        std::string label;
        /// The drawn cards' keys, top to bottom; the pinned cards come first.
        std::vector<std::string> keys;
        /// How many of the first keys are pinned cards: 0 … keys.size().
        int pinnedCount = 0;
        /// Collapsed and drawn as a single strip.
        bool folded = false;
        bool operator==(const DrawnGroup&) const = default;
    };
    /// A place where the dragged card may land.
    struct Slot {
        enum class Kind {
            /// Before the card `beforeKey`.
            beforeCard,
            /// At the end of the admissible run.
            pastLast,
            /// A folded group as a whole.
            strip,
        };
        std::string group;
        /// The index among the group's drawn keys before which the card would go (0 for a strip).
        int seat = 0;
        Kind kind = Kind::pastLast;
        std::string beforeKey;
        bool operator==(const Slot&) const = default;
    };
    /// Where a drop lands; no seat puts the card at the end of the group (a drop on a folded group).
    struct Target {
        std::string group;
        std::optional<int> seat;
        bool operator==(const Target&) const = default;
    };
    struct Point {
        double x = 0;
        double y = 0;
    };
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        /// The minimum edges are inside, the maximum edges outside.
        [[nodiscard]] bool contains(Point point) const {
            return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
        }
        bool operator==(const Rect&) const = default;
    };
    /// A group that does not take the dragged card (its cards live in a desktop application).
    struct RefusedGroup {
        std::string label;
        Rect frame;
    };
    /// The run of pinned cards of one drawn group; only its bottom is read.
    struct PinnedWall {
        std::string group;
        double top = 0;
        double bottom = 0;
    };
    struct Verdict {
        enum class Kind { seat, refused };
        Kind kind = Kind::seat;
        /// seat: the chosen candidate's position, and whether the card is held below a pinned run although
        /// the pointer is above it.
        int index = 0;
        bool clampedToBand = false;
        /// refused: the group under the pointer.
        std::string group;

        static Verdict seat(int index, bool clampedToBand) { return {Kind::seat, index, clampedToBand, {}}; }
        static Verdict refused(std::string group) { return {Kind::refused, 0, false, std::move(group)}; }
        bool operator==(const Verdict&) const = default;
    };

    /// Per group in order: a folded group one strip; otherwise a pinned card the seats 0…pinnedCount, an
    /// unpinned card the seats pinnedCount…keys, so each kind lands only among its own kind.
    [[nodiscard]] static std::vector<Slot> candidates(std::span<const DrawnGroup> groups,
                                                      bool draggingPinned);
    /// A refusing group under the pointer wins; otherwise the slot nearest the pointer's y (ties to the
    /// earlier one). `dragged` plays no part. Expects at least one slot.
    [[nodiscard]] static Verdict verdict(Point pointer, std::span<const GroupDropSnapper::Slot> slots,
                                         int dragged, std::span<const RefusedGroup> refused,
                                         std::span<const PinnedWall> walls);
    /// The group and seat a drop on `slot` means for a card dragged from `draggedGroup` at `draggedSeat`;
    /// none when the card would not move.
    [[nodiscard]] static std::optional<Target> target(const Slot& slot, const std::string& draggedGroup,
                                                      int draggedSeat);
};

} // namespace vidav
