#include "ZovirOrez/SessionList/CardDropResolver.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace vidav {

std::vector<CardDropResolver::Slot> CardDropResolver::candidates(std::span<const DrawnGroup> groups,
                                                                 bool draggingPinned) {
    std::vector<Slot> result;
    for (const auto& group : groups) {
        if (group.folded) {
            result.push_back({group.label, 0, Slot::Kind::strip, {}});
            continue;
        }
        const int count = static_cast<int>(group.keys.size());
        // The list never draws a pinned run longer than the group.
        assert(group.pinnedCount >= 0 && group.pinnedCount <= count);
        const int pinnedCount = std::clamp(group.pinnedCount, 0, count);
        const int first = draggingPinned ? 0 : pinnedCount;
        const int last = draggingPinned ? pinnedCount : count;
        for (int seat = first; seat <= last; ++seat) {
            if (seat >= count || (draggingPinned && seat == pinnedCount))
                result.push_back({group.label, seat, Slot::Kind::pastLast, {}});
            else
                result.push_back(
                    {group.label, seat, Slot::Kind::beforeCard, group.keys[static_cast<std::size_t>(seat)]});
        }
    }
    return result;
}

CardDropResolver::Verdict CardDropResolver::verdict(Point pointer,
                                                    std::span<const GroupDropSnapper::Slot> slots, int,
                                                    std::span<const RefusedGroup> refused,
                                                    std::span<const PinnedWall> walls) {
    for (const auto& group : refused)
        if (group.frame.contains(pointer))
            return Verdict::refused(group.label);
    // Every unfolded drawn group yields a slot; with none there is no seat to offer.
    assert(!slots.empty());
    if (slots.empty())
        return Verdict::seat(-1, false);
    const int count = static_cast<int>(slots.size());
    GroupDropSnapper::Slot best = slots.front();
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& slot : slots) {
        if (slot.index < 0 || slot.index >= count)
            continue;
        const double distance = std::fabs(slot.y - pointer.y);
        if (distance < bestDistance) {
            best = slot;
            bestDistance = distance;
        }
    }
    bool clamped = false;
    for (const auto& wall : walls) {
        if (pointer.y < wall.bottom && std::fabs(best.y - wall.bottom) <= 0.5) {
            clamped = true;
            break;
        }
    }
    return Verdict::seat(best.index, clamped);
}

std::optional<CardDropResolver::Target>
CardDropResolver::target(const Slot& slot, const std::string& draggedGroup, int draggedSeat) {
    if (slot.group != draggedGroup) {
        if (slot.kind == Slot::Kind::strip)
            return Target{slot.group, std::nullopt};
        return Target{slot.group, slot.seat};
    }
    if (slot.kind == Slot::Kind::strip || slot.seat == draggedSeat || slot.seat == draggedSeat + 1)
        return std::nullopt;
    // Taking the card out shifts the seats after it up by one.
    return Target{slot.group, slot.seat > draggedSeat ? slot.seat - 1 : slot.seat};
}

} // namespace vidav
