#include "ZovirOrez/SessionList/LimitSpotlight.h"

#include "ZovirOrez/SessionList/PanelViewFilter.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <array>
#include <cstddef>

namespace vidav::LimitSpotlight {

bool isStalledAtLimit(const SessionSnapshot& session) {
    return session.limitStall.has_value() && !session.failure.has_value() &&
           session.status != AgentActivity::needsInput;
}

std::set<std::string> stalledIds(const SessionMap& sessions) {
    std::set<std::string> stalled;
    for (const auto& [id, session] : sessions) {
        if (isStalledAtLimit(session))
            stalled.insert(id);
    }
    return stalled;
}

namespace {

bool limitSpotlightAnyStalled(const std::vector<PanelGroup>& groups, const std::set<std::string>& stalled) {
    for (const PanelGroup& group : groups) {
        for (const std::string& id : group.ids) {
            if (stalled.contains(id))
                return true;
        }
    }
    return false;
}

} // namespace

bool limitFilterCanAct(const std::vector<PanelGroup>& groups, const SessionMap& sessions) {
    return limitSpotlightAnyStalled(groups, stalledIds(sessions));
}

std::vector<PanelGroup> limitSpotlight(const std::vector<PanelGroup>& groups, const SessionMap& sessions,
                                       bool active) {
    if (!active)
        return groups;
    const std::set<std::string> stalled = stalledIds(sessions);
    if (!limitSpotlightAnyStalled(groups, stalled))
        return groups;
    return keepPanelIds(groups, stalled);
}

LegendLamp legendLamp(std::optional<PanelTerm> term) {
    // In the order of the terms' declaration.
    static constexpr std::array<LegendLamp, 6> lamps = {{{true, VidavTheme::working, true},
                                                         {false, VidavTheme::pending, false},
                                                         {false, VidavTheme::idle, false},
                                                         {false, VidavTheme::done, false},
                                                         {true, VidavTheme::parked, false},
                                                         {false, VidavTheme::atLimit, false}}};
    static_assert(enumNames(PanelTerm{}).size() == lamps.size());
    if (!term)
        return {false, VidavTheme::restStroke, false};
    return lamps.at(static_cast<std::size_t>(*term));
}

} // namespace vidav::LimitSpotlight
