#include "ZovirOrez/Status/CollapsedPill.h"

#include "ZovirOrez/SessionList/SessionRest.h"

namespace vidav::CollapsedPill {

namespace {

/// Counts from here on read as "9+".
constexpr int countCap = 10;

} // namespace

PillDisplay collapsedPillDisplay(const SessionSummary& summary, int pinnedCount,
                                 std::optional<TimePoint> oldestPinnedAt, TimePoint now,
                                 const PanelStrings& strings) {
    if (pinnedCount >= 1) {
        const std::string count = pinnedCount >= countCap ? "9+" : std::to_string(pinnedCount);
        std::string text = strings.needsYouPill(count, pinnedCount != 1);
        if (oldestPinnedAt)
            text += " \u00b7 " + SessionRest::elapsedLabel(*oldestPinnedAt, now);
        return {std::move(text), PillTone::needsYou};
    }
    if (summary.activeSessionCount >= 1)
        return {strings.workingPill(static_cast<int>(summary.activeSessionCount)), PillTone::quiet};
    return {std::nullopt, PillTone::quiet};
}

} // namespace vidav::CollapsedPill

namespace vidav::PillMetrics {

double reservation(std::string_view text, const TextWidth& textWidth) {
    return (textWidth ? textWidth(text) : 0) + reservationPadding;
}

} // namespace vidav::PillMetrics
