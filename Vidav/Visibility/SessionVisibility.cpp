#include "Vidav/Visibility/SessionVisibility.h"

#include "Vidav/Visibility/SessionFilters.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <sys/stat.h>

#include <chrono>

namespace vidav {

void SessionVisibility::writeVisibilityCensus(const VisibilityCensus::Inputs& census) {
    VisibilityCensus::write(SessionPersistence::directory(), VisibilityCensus::encode(census, censusBuild));
}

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

std::optional<TranscriptFacts> SessionVisibility::transcriptFacts(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    TranscriptFacts facts;
    facts.modifiedAt = TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    facts.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return facts;
}

TranscriptInteraction::Newest SessionVisibility::readNewestRealInteraction(const std::string& path,
                                                                           std::optional<TimePoint> horizon) {
    return TranscriptInteraction::newestRealInteractionInFile(path.c_str(), horizon);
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
