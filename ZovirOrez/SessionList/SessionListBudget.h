// How much height the list's sections may take: "maxVisibleSessions" card heights less what the needs-you
// zone, the chip row and the limit notice above them are expected to use, and never less than one card.
#pragma once

#include <cstddef>
#include <optional>

namespace vidav::SessionListBudget {

inline constexpr double cardHeight = 76;
/// The room kept for the limit notice above the sections.
inline constexpr double limitNoticeHeight = 74;

/// The needs-you zone's expected heights in points; all 0 without a needs-you section.
struct ZoneEstimate {
    double base = 0;
    double failure = 0;
    double conversationShare = 0; ///< a sum of drawer reveals (fractions), not points
    double subagent = 0;
    bool operator==(const ZoneEstimate&) const = default;
};

/// What the caller counted over the zone's ids; read only while the zone holds at most three of them.
struct ZoneCards {
    std::size_t ids = 0;             ///< ids in the needs-you section
    std::size_t jumpFailures = 0;    ///< of those, the ones with a jump failure
    double conversationReveal = 0;   ///< the summed reveal of those showing a conversation
    std::size_t withSubagentBox = 0; ///< of those, the ones drawing a subagent box
    bool showSubagentsBox = true;    ///< "showSubagentsBox"
};

/// The zone estimate; `hasSection` false gives all zeros, more than three ids only the base height.
ZoneEstimate zoneEstimate(bool hasSection, const ZoneCards& cards);

/// The conversation drawer's height: the stored "conversationWellHeight" + 5, or 145 when it is unset, 0 or
/// less.
double drawerHeight(std::optional<double> storedWellHeight);

/// The sections' height budget, at least one card height.
double sectionsHeight(long long maxVisibleSessions, const ZoneEstimate& zone, double drawer, bool chipRow,
                      bool limitNotice);

} // namespace vidav::SessionListBudget
