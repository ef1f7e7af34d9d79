#include "ZovirOrez/SessionList/LimitSpotlight.h"

#include "ZovirOrez/SessionList/PanelViewFilter.h"
#include "ZovirOrez/Theme/VidavTheme.h"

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
    if (!term)
        return {false, VidavTheme::restStroke, false};
    switch (*term) {
    case PanelTerm::working:
        return {true, VidavTheme::working, true};
    case PanelTerm::pending:
        return {false, VidavTheme::pending, false};
    case PanelTerm::idle:
        return {false, VidavTheme::idle, false};
    case PanelTerm::done:
        return {false, VidavTheme::done, false};
    case PanelTerm::parked:
        return {true, VidavTheme::parked, false};
    case PanelTerm::atLimit:
        return {false, VidavTheme::atLimit, false};
    }
    return {false, VidavTheme::restStroke, false};
}

} // namespace vidav::LimitSpotlight
