// Turns running OpenCode processes into their sessions in OpenCode's SQLite database: each process gets the
// newest unarchived session of its folder that was updated no earlier than 10 s before it started. Never
// writes the database; opens it only when an OpenCode process runs, once per scan, and closes it on every
// path. Runs on the discovery scan's thread; reports no errors.
#pragma once

#include "ZovirOrez/Discovery/SessionFinderRules.h"

namespace vidav::OpenCodeSessionFinder {

/// At most one find per OpenCode process among the candidates (every process when absent), in their order; a
/// session once, for the first process.
std::vector<DiscoveredSession>
findActiveOpenCodeSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                           const SessionFinderRules::FinderInputs& inputs = {});

} // namespace vidav::OpenCodeSessionFinder
