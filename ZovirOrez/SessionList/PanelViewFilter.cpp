#include "ZovirOrez/SessionList/PanelViewFilter.h"

namespace vidav {

std::vector<FilteredPanelGroup> applyViewFilter(const std::vector<PanelGroup>& groups,
                                                const SessionMap& sessions, const PanelViewFilter& filter,
                                                const std::set<std::string>& sealedIds,
                                                const std::set<std::string>& pendingIds,
                                                const std::set<std::string>& alwaysVisible) {
    std::vector<FilteredPanelGroup> filtered;
    filtered.reserve(groups.size());
    for (const PanelGroup& group : groups) {
        FilteredPanelGroup result{group, {}, 0, 0, 0, 0};
        for (const std::string& id : group.ids) {
            const auto session = sessions.find(id);
            bool hide = false;
            int* counter = nullptr;
            if (alwaysVisible.contains(id) || session == sessions.end()) {
                // visible, counted nowhere
            } else if (session->second.status == AgentActivity::working ||
                       session->second.status == AgentActivity::workingBackground) {
                hide = filter.hideWorking;
                counter = &result.hiddenWorking;
            } else if (session->second.status == AgentActivity::needsInput) {
                // never hidden
            } else if (sealedIds.contains(id)) {
                hide = filter.hideDone;
                counter = &result.hiddenDone;
            } else if (pendingIds.contains(id)) {
                hide = filter.hidePending;
                counter = &result.hiddenPending;
            } else {
                hide = filter.hideIdle;
                counter = &result.hiddenIdle;
            }
            if (hide)
                ++*counter;
            else
                result.visibleIds.push_back(id);
        }
        filtered.push_back(std::move(result));
    }
    return filtered;
}

std::vector<PanelGroup> keepPanelIds(const std::vector<PanelGroup>& groups,
                                     const std::set<std::string>& keep) {
    std::vector<PanelGroup> kept;
    for (const PanelGroup& group : groups) {
        PanelGroup narrowed{group.header, {}};
        for (const std::string& id : group.ids) {
            if (keep.contains(id))
                narrowed.ids.push_back(id);
        }
        if (!narrowed.ids.empty())
            kept.push_back(std::move(narrowed));
    }
    return kept;
}

std::vector<PanelGroup> applyPinSpotlight(const std::vector<PanelGroup>& groups,
                                          const std::set<std::string>& pinned) {
    return pinned.empty() ? groups : keepPanelIds(groups, pinned);
}

std::vector<PanelGroup> applyPrioritySpotlight(const std::vector<PanelGroup>& groups,
                                               const std::set<std::string>& priority) {
    return applyPinSpotlight(groups, priority);
}

} // namespace vidav
