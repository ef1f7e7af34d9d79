#include "ZovirOrez/Discovery/GeminiSessionFinder.h"

#include "ZovirOrez/Transcripts/GeminiSessionStore.h"

namespace vidav::GeminiSessionFinder {

std::vector<DiscoveredSession>
findActiveGeminiSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                         const SessionFinderRules::FinderInputs& inputs) {
    const std::string tmpBase = GeminiSessionStore::tmpBase();
    const ProcessLookup::Pids pids = SessionFinderRules::agentPidsWithStore("gemini", candidatePids, tmpBase);
    if (pids.empty())
        return {};
    const std::map<std::string, std::string> projects =
        GeminiSessionStore::readProjectsMap(GeminiSessionStore::projectsPath());
    return SessionFinderRules::findPerProcess(
        pids, inputs, "gemini", SessionFinderRules::WithoutStart::narrowWindow,
        [&](const SessionFinderRules::FinderProcess& process) -> std::optional<StoreReads::StoreFile> {
            const auto folder = GeminiSessionStore::findProjectDirectory(process.cwd, tmpBase, projects);
            if (!folder)
                return std::nullopt;
            return GeminiSessionStore::findMostRecentSession(tmpBase + "/" + *folder + "/chats",
                                                             process.start);
        },
        [](const StoreReads::StoreFile& file) {
            GeminiSessionStore::Conversation conversation = GeminiSessionStore::readRecent(file.path);
            return SessionFinderRules::FinderRead{
                std::move(conversation.sessionId),
                {std::move(conversation.model), std::move(conversation.messages)},
                std::nullopt};
        });
}

} // namespace vidav::GeminiSessionFinder
