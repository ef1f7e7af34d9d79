#include "ZovirOrez/Discovery/CopilotSessionFinder.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Transcripts/CopilotSessionStore.h"

#include <filesystem>

namespace vidav::CopilotSessionFinder {

std::string storeFolder() {
    return VidavHome::current().path + "/.copilot/session-state";
}

std::vector<DiscoveredSession>
findActiveCopilotSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                          const SessionFinderRules::FinderInputs& inputs) {
    const std::string base = storeFolder();
    return SessionFinderRules::findPerProcess(
        SessionFinderRules::agentPidsWithStore("copilot", candidatePids, base), inputs, "copilot",
        SessionFinderRules::WithoutStart::sameWindow,
        [&](const SessionFinderRules::FinderProcess& process) {
            return CopilotSessionStore::findRecentSession(base, process.cwd, process.start);
        },
        [](const StoreReads::StoreFile& file) {
            // The session's id is the name of the folder that holds its log.
            const std::filesystem::path folder = std::filesystem::path(file.path).parent_path();
            return SessionFinderRules::FinderRead{folder.filename().string(),
                                                  CopilotSessionStore::readRecent(file.path), std::nullopt};
        });
}

} // namespace vidav::CopilotSessionFinder
