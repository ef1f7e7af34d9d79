// Turns running Claude Code processes into the sessions they write: each process's folder names its project
// folder under the Claude configuration folder, and the newest transcript there, written recently enough, is
// the process's session. Pairs by folder and time alone, so two processes sharing a project folder give
// nothing. Runs on the discovery scan's background thread; reports no errors.
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Discovery/ProcessLookup.h"
#include "ZovirOrez/Discovery/SessionFinderRules.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav::ClaudeSessionFinder {

/// What the finder reads of the machine besides the files; tests replace a part.
struct FinderInputs : SessionFinderRules::FinderInputs {
    /// Where the projects live: the Claude configuration folder in force + "/projects" when empty.
    std::string projectsRoot;
};

/// One find per accepted Claude process among `candidatePids` (every process when absent), in the order of
/// the Claude processes; a session id once, for the first process. Worktree folders of agents are skipped.
std::vector<DiscoveredSession>
findActiveClaudeSessions(const std::optional<ProcessLookup::Pids>& candidatePids, FinderInputs inputs = {});

/// The transcript's entry point, remembered by path and file stamp when it is present (an absent one is read
/// again next time).
std::optional<std::string> memoisedEntrypoint(const std::string& path);

} // namespace vidav::ClaudeSessionFinder
