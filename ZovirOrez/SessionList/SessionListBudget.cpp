#include "ZovirOrez/SessionList/SessionListBudget.h"

#include <algorithm>

namespace vidav::SessionListBudget {

namespace {
constexpr double zoneChrome = 35;
constexpr double jumpFailureHeight = 107;
constexpr double subagentBoxHeight = 16;
constexpr double chipRowHeight = 33;
constexpr double defaultDrawerHeight = 145;
constexpr std::size_t zoneCardsWalked = 3;
} // namespace

ZoneEstimate zoneEstimate(bool hasSection, const ZoneCards& cards) {
    ZoneEstimate zone;
    if (!hasSection)
        return zone;
    zone.base = static_cast<double>(std::min(cards.ids, zoneCardsWalked)) * cardHeight + zoneChrome;
    // Past three cards the zone scrolls, so the per-card extras no longer add height.
    if (cards.ids > zoneCardsWalked)
        return zone;
    zone.failure = jumpFailureHeight * static_cast<double>(cards.jumpFailures);
    zone.conversationShare = cards.conversationReveal;
    zone.subagent =
        cards.showSubagentsBox ? subagentBoxHeight * static_cast<double>(cards.withSubagentBox) : 0;
    return zone;
}

double drawerHeight(std::optional<double> storedWellHeight) {
    // Unset, the registered 140 gives the same 145.
    if (!storedWellHeight || *storedWellHeight <= 0)
        return defaultDrawerHeight;
    return *storedWellHeight + 5;
}

double sectionsHeight(long long maxVisibleSessions, const ZoneEstimate& zone, double drawer, bool chipRow,
                      bool limitNotice) {
    double budget = static_cast<double>(maxVisibleSessions) * cardHeight -
                    (zone.subagent + zone.base + zone.failure + zone.conversationShare * drawer);
    if (chipRow)
        budget -= chipRowHeight;
    if (limitNotice)
        budget -= limitNoticeHeight;
    return std::max(budget, cardHeight);
}

} // namespace vidav::SessionListBudget
