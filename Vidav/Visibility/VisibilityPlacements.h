// Where the panel places every card and, for a card it does not draw, which rule hides it: derived from the
// hidden set, the panel's grouping and the herdr roster join of one moment, changing nothing.
#pragma once

#include "Vidav/Herdr/HerdrLabelRosters.h"
#include "Vidav/Visibility/SessionVisibility.h"
#include "Vidav/Visibility/VisibilityPlacement.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelGroups.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace vidav::VisibilityPlacements {

struct Inputs {
    const SessionMap& sessions;
    /// The cards the panel does not draw.
    const std::set<std::string>& hidden;
    /// The panel's grouping without the hidden cards.
    const PanelGroups& grouping;
    /// The herdr roster rows joined to card keys.
    const std::map<std::string, HerdrWitnessAgent>& rows;
    /// Each card's own herdr workspace label.
    const std::map<std::string, std::string>& workspaceLabels;
    const HerdrWorkspaceRoster& workspaceRoster;
    /// Why a card of the hidden set is hidden; asked only for those.
    std::function<std::string(const std::string& key)> hiddenReason;
};

/// One placement for every card of `sessions`.
std::map<std::string, VisibilityPlacement> derive(const Inputs& inputs);

/// The first single hiding rule that hides the card of `key` alone ("orphanChild", "automated", "returning",
/// "pattern", in that order), else "unknown"; "unknown" for a key without a card too.
std::string hiddenReason(const std::string& key, const SessionMap& sessions,
                         const HiddenSessionInputs& inputs);

} // namespace vidav::VisibilityPlacements
