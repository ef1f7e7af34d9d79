#include "ZovirOrez/Discovery/CursorSessionFinder.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Transcripts/CursorTranscripts.h"

namespace vidav::CursorSessionFinder {

std::vector<DiscoveredSession>
findActiveCursorSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                         const SessionFinderRules::FinderInputs& inputs) {
    return SessionFinderRules::findPerProcess(
        SessionFinderRules::agentPidsWithStore("cursor", candidatePids,
                                               VidavHome::current().path + "/.cursor/projects"),
        inputs, "cursor", SessionFinderRules::WithoutStart::narrowWindow,
        [](const SessionFinderRules::FinderProcess& process) {
            return CursorTranscripts::findMostRecentTranscript(CursorTranscripts::transcriptsDir(process.cwd),
                                                               process.start);
        },
        [](const StoreReads::StoreFile& file) {
            return SessionFinderRules::FinderRead{SessionFinderRules::fileStem(file.path),
                                                  CursorTranscripts::readRecent(file.path), file.path};
        });
}

} // namespace vidav::CursorSessionFinder
