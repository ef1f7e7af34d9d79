#include "Vidav/Visibility/SessionVisibility.h"

#include "Vidav/Visibility/SessionFilters.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/SaveQueue.h"

#include <sys/stat.h>

#include <chrono>

namespace vidav {

void SessionVisibility::writeVisibilityCensus(const VisibilityCensus::Inputs& census) {
    std::string contents = censusRecords_.encode(census, censusBuild);
    const std::filesystem::path folder = SessionPersistence::directory();
    if (!saves) {
        VisibilityCensus::write(folder, contents);
        return;
    }
    saves->submit((folder / "visibility.json").string(),
                  [folder, contents = std::move(contents)] { VisibilityCensus::write(folder, contents); });
}

namespace {

bool hiddenByInputs(const std::string& id, const SessionSnapshot& session,
                    const HiddenSessionInputs& inputs) {
    if (session.archived && session.status != AgentActivity::needsInput)
        return true;
    return !inputs.resolutionIds.contains(id) &&
           SessionFilters::hides(id, session, inputs.patternsCSV, inputs.pinnedIds, inputs.hideHeadless,
                                 inputs.returnWindowHours, inputs.orphanChildIds);
}

} // namespace

std::set<std::string> SessionVisibility::hiddenSessionIds(const SessionMap& sessions,
                                                          const HiddenSessionInputs& inputs) {
    if (inputs.changedCards && kept_ && keptFor_ == &sessions && inputs.sameBesidesCards(keptInputs_) &&
        !inputs.changedCards->all()) {
        for (const std::string& id : inputs.changedCards->keys()) {
            const auto card = sessions.find(id);
            if (card != sessions.end() && hiddenByInputs(id, card->second, inputs))
                keptHidden_.insert(id);
            else
                keptHidden_.erase(id);
        }
        return keptHidden_;
    }
    std::set<std::string> hidden =
        SessionFilters::hiddenIds(sessions, inputs.patternsCSV, inputs.pinnedIds, inputs.hideHeadless,
                                  inputs.returnWindowHours, inputs.orphanChildIds);
    for (const std::string& id : inputs.resolutionIds)
        hidden.erase(id);
    for (const auto& [id, session] : sessions) {
        if (session.archived && session.status != AgentActivity::needsInput)
            hidden.insert(id);
    }
    // A set asked without changes (one card judged alone) leaves the kept one as it is.
    if (inputs.changedCards) {
        kept_ = true;
        keptFor_ = &sessions;
        keptInputs_ = inputs;
        keptInputs_.changedCards = nullptr;
        keptHidden_ = hidden;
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
