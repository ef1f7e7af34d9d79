#include "ZovirOrez/SessionList/FocusLens.h"

#include "ZovirOrez/SessionList/PanelViewFilter.h"

#include <algorithm>
#include <map>

namespace vidav {

std::set<std::string> focusFinishingIds(const SessionMap& sessions, TimePoint now,
                                        const std::set<std::string>* among) {
    std::set<std::string> finishing;
    const auto take = [&](const std::string& id, const SessionSnapshot& session) {
        if (session.status == AgentActivity::finishedFlare && !session.flareSuppressed &&
            now - session.enteredBucketAt < focusFinishingGrace)
            finishing.insert(id);
    };
    if (among == nullptr) {
        for (const auto& [id, session] : sessions)
            take(id, session);
        return finishing;
    }
    for (const std::string& id : *among)
        if (const auto card = sessions.find(id); card != sessions.end())
            take(id, card->second);
    return finishing;
}

std::set<std::string> focusAliveIds(const SessionMap& sessions, const std::set<std::string>& pending,
                                    const std::set<std::string>& parked, const FocusScope& scope,
                                    const std::set<std::string>& finishing) {
    std::set<std::string> alive;
    if (scope.working) {
        for (const auto& [id, session] : sessions) {
            if (session.status == AgentActivity::working ||
                session.status == AgentActivity::workingBackground)
                alive.insert(id);
        }
        alive.insert(finishing.begin(), finishing.end());
    }
    if (scope.pending)
        alive.insert(pending.begin(), pending.end());
    if (scope.priority)
        alive.insert(parked.begin(), parked.end());
    return alive;
}

std::vector<PanelGroup> applyFocusLens(const std::vector<PanelGroup>& groups,
                                       const std::set<std::string>& alive) {
    return keepPanelIds(groups, alive);
}

FocusResidue focusResidue(const std::vector<PanelGroup>& before, const std::vector<PanelGroup>& after) {
    std::map<std::string, std::size_t> afterCounts;
    for (const PanelGroup& group : after)
        afterCounts.try_emplace(group.header, group.ids.size());
    FocusResidue residue;
    for (const PanelGroup& group : before) {
        const auto kept = afterCounts.find(group.header);
        if (kept == afterCounts.end())
            ++residue.groups;
        else if (group.ids.size() > kept->second)
            residue.cards += static_cast<int>(group.ids.size() - kept->second);
    }
    return residue;
}

} // namespace vidav
