#include "Vidav/SessionList/SessionListSections.h"

#include "ZovirOrez/SessionList/LimitSpotlight.h"
#include "ZovirOrez/SessionList/PanelViewFilter.h"

#include <algorithm>

namespace vidav {

ListFilterSettings ListFilterSettings::read(const SettingsBackend& settings) {
    ListFilterSettings filters;
    const auto flag = [&settings](const char* key, bool fallback) {
        return settings.boolean(key).value_or(fallback);
    };
    filters.hideWorking = flag("panelHideWorking", false);
    filters.hideIdle = flag("panelHideIdle", false);
    filters.hideDone = flag("panelHideDone", false);
    filters.hidePending = flag("panelHidePending", false);
    filters.priorityFocus = flag("panelPriorityFocus", false);
    filters.focusLens = flag("panelFocusLens", false);
    filters.focusShowsWorking = flag("panelFocusShowsWorking", true);
    filters.focusShowsPending = flag("panelFocusShowsPending", false);
    filters.focusShowsPriority = flag("panelFocusShowsPriority", true);
    filters.chipPending = flag("panelChipPending", true);
    filters.chipIdle = flag("panelChipIdle", true);
    filters.chipDone = flag("panelChipDone", true);
    filters.chipParked = flag("panelChipParked", true);
    return filters;
}

namespace SessionListSections {

namespace {

/// Parked cards on the panel whatever the priority chip says: the lens keeps them under its own switch.
std::set<std::string> lensPriorityIds(const SessionMap& sessions, const std::set<std::string>& hidden) {
    std::set<std::string> ids;
    for (const auto& [id, session] : sessions) {
        if (session.parked && !hidden.contains(id) && session.status != AgentActivity::needsInput &&
            !session.archived)
            ids.insert(id);
    }
    return ids;
}

ListSection needsYouSection(const std::string& label, const std::vector<std::string>& ids) {
    ListSection section;
    section.label = label;
    section.count = static_cast<int>(ids.size());
    section.kind = SectionKind::needsYou;
    section.ids = ids;
    section.visibleIds = ids;
    section.isPinned = true;
    return section;
}

} // namespace

GroupedSections groupedSessions(const PanelCardReads& reads, PanelArrangement& arrangement,
                                const SectionsRedraw& redraw, const ListFilterSettings& filters) {
    const SessionMap& sessions = reads.cards();
    GroupedSections result;
    if (redraw.onlySessionId && sessions.contains(*redraw.onlySessionId)) {
        ListSection bare;
        bare.count = 1;
        bare.kind = SectionKind::bare;
        bare.ids = {*redraw.onlySessionId};
        bare.visibleIds = bare.ids;
        result.sections.push_back(std::move(bare));
        return result;
    }
    // A completion card whose session is gone falls back to the whole list, with every list-only step off.
    const bool listMode = !redraw.onlySessionId;
    const PanelGroups groups = arrangement.panelGroups(redraw.hidden);

    if (!groups.pinned.empty() || redraw.plateHeld)
        result.sections.push_back(needsYouSection(redraw.needsYouLabel, groups.pinned));

    const bool spotlight = listMode && filters.priorityFocus && filters.chipParked && !redraw.parked.empty();
    const std::vector<PanelGroup> spotlit =
        spotlight ? applyPrioritySpotlight(groups.groups, redraw.parked) : groups.groups;

    std::set<std::string> alive;
    std::vector<PanelGroup> lensGroups = spotlit;
    if (listMode && filters.focusLens) {
        const std::set<std::string> priority =
            filters.focusShowsPriority ? lensPriorityIds(sessions, redraw.hidden) : std::set<std::string>{};
        const std::set<std::string> finishing =
            filters.focusShowsWorking ? reads.focusFinishingSessionIds() : std::set<std::string>{};
        const FocusScope scope{filters.focusShowsWorking, filters.focusShowsPending,
                               filters.focusShowsPriority};
        alive = focusAliveIds(sessions, redraw.pending, priority, scope, finishing);
        lensGroups = applyFocusLens(spotlit, alive);
    }
    result.residue = focusResidue(spotlit, lensGroups);

    const bool limitActive = listMode && arrangement.limitFilterActive();
    const std::vector<PanelGroup> shown = LimitSpotlight::limitSpotlight(lensGroups, sessions, limitActive);
    const bool limitCanAct = limitActive && LimitSpotlight::limitFilterCanAct(lensGroups, sessions);

    PanelViewFilter filter = PanelViewFilter::none;
    if (listMode && !spotlight && !limitCanAct) {
        // A hide setting counts only while its chip is offered; working has no chip.
        filter.hideWorking = filters.hideWorking;
        filter.hidePending = filters.hidePending && filters.chipPending;
        filter.hideIdle = filters.hideIdle && filters.chipIdle;
        filter.hideDone = filters.hideDone && filters.chipDone;
    }
    const auto filtered = applyViewFilter(shown, sessions, filter, redraw.sealed, redraw.pending, alive);
    const auto whole =
        applyViewFilter(shown, sessions, PanelViewFilter::all, redraw.sealed, redraw.pending, {});

    const auto& pinnedWorkspaces = arrangement.panelPins().pinnedWorkspaces;
    for (std::size_t i = 0; i < filtered.size(); ++i) {
        const FilteredPanelGroup& group = filtered[i];
        ListSection section;
        section.label = group.group.header;
        section.count = static_cast<int>(group.group.ids.size());
        section.kind =
            group.group.kind() == PanelGroupKind::trailing ? SectionKind::trailing : SectionKind::workspace;
        if (section.kind == SectionKind::trailing && !group.group.ids.empty()) {
            if (const auto first = sessions.find(group.group.ids.front()); first != sessions.end())
                section.source = first->second.source;
        }
        section.ids = group.group.ids;
        section.visibleIds = group.visibleIds;
        section.hiddenWorking = group.hiddenWorking;
        section.hiddenIdle = group.hiddenIdle;
        section.hiddenDone = group.hiddenDone;
        section.hiddenPending = group.hiddenPending;
        section.wholeWorking = whole[i].hiddenWorking;
        section.wholeIdle = whole[i].hiddenIdle;
        section.wholeDone = whole[i].hiddenDone;
        section.wholePending = whole[i].hiddenPending;
        section.wholeParked = static_cast<int>(
            std::count_if(section.ids.begin(), section.ids.end(), [&sessions](const std::string& id) {
                const auto found = sessions.find(id);
                return found != sessions.end() && found->second.parked;
            }));
        section.isUserPinned = std::find(pinnedWorkspaces.begin(), pinnedWorkspaces.end(), section.label) !=
                               pinnedWorkspaces.end();
        result.sections.push_back(std::move(section));
    }
    return result;
}

std::vector<std::string> renderedIds(const ListSection& section, const std::set<std::string>& collapsed,
                                     const std::set<std::string>& expanded) {
    if (section.kind != SectionKind::needsYou && collapsed.contains(section.label))
        return {};
    return expanded.contains(section.label) ? section.ids : section.visibleIds;
}

std::set<std::string> drawableIds(const std::vector<ListSection>& sections,
                                  const std::set<std::string>& collapsed,
                                  const std::set<std::string>& expanded) {
    std::set<std::string> ids;
    for (const ListSection& section : sections) {
        for (std::string& id : renderedIds(section, collapsed, expanded))
            ids.insert(std::move(id));
        if (section.kind == SectionKind::needsYou)
            ids.insert(section.ids.begin(), section.ids.end());
    }
    return ids;
}

BucketCounts bucketCounts(const SessionMap& sessions, const std::set<std::string>& hidden,
                          const std::set<std::string>& sealed, const std::set<std::string>& pending) {
    BucketCounts counts;
    for (const auto& [id, session] : sessions) {
        if (hidden.contains(id) || session.archived)
            continue;
        switch (session.status) {
        case AgentActivity::working:
        case AgentActivity::workingBackground:
            ++counts.working;
            break;
        case AgentActivity::needsInput:
            break;
        case AgentActivity::finishedFlare:
        case AgentActivity::idle:
            if (sealed.contains(id))
                ++counts.done;
            else if (pending.contains(id))
                ++counts.pending;
            else
                ++counts.idle;
            break;
        }
    }
    return counts;
}

} // namespace SessionListSections
} // namespace vidav
