// Turns running Gemini command-line agents into the sessions they write: each process's folder names its
// project under Gemini's temporary folder (through the projects map, else a ".project_root" file), and the
// newest chat file there, written recently enough, is the process's session. Stateless; runs on the
// discovery scan's thread; reports no errors.
#pragma once

#include "ZovirOrez/Discovery/SessionFinderRules.h"

namespace vidav::GeminiSessionFinder {

/// One find per Gemini process among the candidates (every process when absent), in their order; a session
/// id once, for the first process. No Gemini process: neither the store nor the projects map is read.
std::vector<DiscoveredSession>
findActiveGeminiSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                         const SessionFinderRules::FinderInputs& inputs = {});

} // namespace vidav::GeminiSessionFinder
