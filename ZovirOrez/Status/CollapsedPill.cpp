#include "ZovirOrez/Status/CollapsedPill.h"

#include "ZovirOrez/SessionList/SessionRest.h"

namespace vidav::CollapsedPill {

PillDisplay collapsedPillDisplay(const SessionSummary& summary, int pinnedCount,
                                 std::optional<TimePoint> oldestPinnedAt, TimePoint now,
                                 const PanelStrings& strings) {
    if (auto needsYou = SessionRest::needsYouPillLabel(pinnedCount, strings)) {
        std::string text = std::move(*needsYou);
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
