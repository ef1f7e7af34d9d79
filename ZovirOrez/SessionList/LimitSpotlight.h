// The at-limit spotlight: which sessions stopped at a usage limit, and the panel's groups narrowed to them.
// The limit notice counts by the same rule, so the notice and the spotlight always mean the same sessions.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelGroups.h"
#include "ZovirOrez/SessionList/PanelTerm.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

/// The dot in front of a filter chip's label.
struct LegendLamp {
    bool filled = false;
    ThemeColor hue;
    bool glow = false;
    bool operator==(const LegendLamp&) const = default;
};

namespace LimitSpotlight {

/// A usage-limit stall, no failure (a failed session counts as failed) and not waiting for input; the stall,
/// not the status, decides otherwise.
[[nodiscard]] bool isStalledAtLimit(const SessionSnapshot& session);

[[nodiscard]] std::set<std::string> stalledIds(const SessionMap& sessions);

/// Whether some id of the groups is stalled.
[[nodiscard]] bool limitFilterCanAct(const std::vector<PanelGroup>& groups, const SessionMap& sessions);

/// Inactive, or with nothing stalled among the groups: the groups unchanged (the spotlight never empties the
/// list). Otherwise each group keeps its stalled ids in order and a group left empty is dropped.
[[nodiscard]] std::vector<PanelGroup> limitSpotlight(const std::vector<PanelGroup>& groups,
                                                     const SessionMap& sessions, bool active);

/// Only working glows; only working and parked are filled; no term is an unfilled ring in the rest stroke.
[[nodiscard]] LegendLamp legendLamp(std::optional<PanelTerm> term);

} // namespace LimitSpotlight
} // namespace vidav
