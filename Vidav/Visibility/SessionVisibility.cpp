#include "Vidav/Visibility/SessionVisibility.h"

#include "Vidav/Visibility/SessionFilters.h"

namespace vidav {

std::set<std::string> SessionVisibility::hiddenSessionIds(const SessionMap& sessions,
                                                          const HiddenSessionInputs& inputs) {
    std::set<std::string> hidden =
        SessionFilters::hiddenIds(sessions, inputs.patternsCSV, inputs.pinnedIds, inputs.hideHeadless,
                                  inputs.returnWindowHours, inputs.orphanChildIds);
    for (const std::string& id : inputs.resolutionIds)
        hidden.erase(id);
    for (const auto& [id, session] : sessions) {
        if (session.archived && session.status != AgentActivity::needsInput)
            hidden.insert(id);
    }
    return hidden;
}

bool isRoundEdge(const std::string& normalizedEventName,
                 const std::optional<AgentActivity>& resultingStatus) {
    const bool roundEvent = normalizedEventName == "Stop" || normalizedEventName == "TaskRoundComplete" ||
                            normalizedEventName == "AfterAgentResponse";
    return roundEvent && resultingStatus &&
           (*resultingStatus == AgentActivity::working ||
            *resultingStatus == AgentActivity::workingBackground);
}

} // namespace vidav
