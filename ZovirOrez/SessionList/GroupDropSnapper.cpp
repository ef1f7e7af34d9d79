#include "ZovirOrez/SessionList/GroupDropSnapper.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace vidav {

namespace {

struct GroupSnapBounds {
    int lo;
    int hi;
};

/// The band clamped to the slot list; an upside-down band degenerates to the single slot lo.
GroupSnapBounds groupSnapBounds(GroupDropSnapper::Band band, int count) {
    const int lo = std::min(std::max(band.lower, 0), count - 1);
    const int hi = std::max(std::min(band.upper, count - 1), lo);
    return {lo, hi};
}

GroupDropSnapper::Slot groupSnapInBand(double pointerY, std::span<const GroupDropSnapper::Slot> slots,
                                       GroupSnapBounds bounds) {
    GroupDropSnapper::Slot best = slots[static_cast<std::size_t>(bounds.lo)];
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& slot : slots) {
        if (slot.index < bounds.lo || slot.index > bounds.hi)
            continue;
        const double distance = std::fabs(slot.y - pointerY);
        if (distance < bestDistance) {
            best = slot;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

std::vector<GroupDropSnapper::Slot> GroupDropSnapper::slots(std::span<const double> headerTops,
                                                            double contentBottom, double gap) {
    std::vector<Slot> result;
    if (headerTops.empty())
        return result;
    result.reserve(headerTops.size() + 1);
    for (std::size_t index = 0; index < headerTops.size(); ++index)
        result.push_back({static_cast<int>(index), headerTops[index] + gap / 2});
    result.push_back({static_cast<int>(headerTops.size()), contentBottom + gap / 2});
    return result;
}

GroupDropSnapper::Slot GroupDropSnapper::snap(double pointerY, std::span<const Slot> slots, int, Band band) {
    // Every drag has at least the end slot once a header was measured.
    assert(!slots.empty());
    if (slots.empty())
        return {};
    return groupSnapInBand(pointerY, slots, groupSnapBounds(band, static_cast<int>(slots.size())));
}

GroupDropSnapper::Snapped GroupDropSnapper::snapInBand(double pointerY, std::span<const Slot> slots, int,
                                                       Band band) {
    assert(!slots.empty());
    if (slots.empty())
        return {};
    const int count = static_cast<int>(slots.size());
    const auto bounds = groupSnapBounds(band, count);
    const Slot inBand = groupSnapInBand(pointerY, slots, bounds);
    int freeIndex = slots.front().index;
    double freeDistance = std::numeric_limits<double>::max();
    for (const auto& slot : slots) {
        if (slot.index < 0 || slot.index >= count)
            continue;
        const double distance = std::fabs(slot.y - pointerY);
        if (distance < freeDistance) {
            freeIndex = slot.index;
            freeDistance = distance;
        }
    }
    // Only the band's top edge holds the pointer back; below the band nothing is said.
    return {inBand, bounds.lo > 0 && freeIndex < bounds.lo};
}

std::optional<int> GroupDropSnapper::destination(int slot, int dragged) {
    if (slot == dragged || slot == dragged + 1)
        return std::nullopt;
    return slot > dragged ? slot - 1 : slot;
}

} // namespace vidav
