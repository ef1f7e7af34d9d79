// Turns running Copilot command-line agents into the sessions they write: for each process, the newest of the
// store's 50 newest session logs that names the process's folder and is not older than the process, when it
// changed in the last five minutes. Stateless; runs on the discovery scan's thread; reports no errors.
#pragma once

#include "ZovirOrez/Discovery/SessionFinderRules.h"

namespace vidav::CopilotSessionFinder {

/// "<home>/.copilot/session-state": one folder per session, named by its id.
std::string storeFolder();

/// One find per Copilot process among the candidates (every process when absent), in their order; a session
/// id once, for the first process. No Copilot process: the store is not looked at.
std::vector<DiscoveredSession>
findActiveCopilotSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                          const SessionFinderRules::FinderInputs& inputs = {});

} // namespace vidav::CopilotSessionFinder
