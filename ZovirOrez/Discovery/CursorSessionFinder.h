// Turns running Cursor agents (the editor's agent and the cursor-agent command-line tool) into the sessions
// they write: each process's folder names its project under "<home>/.cursor/projects", and the newest
// conversation transcript one level below its "agent-transcripts", written recently enough, is the process's
// session. Subagent transcripts are found like any other (folded onto their parents after the merge).
// Stateless; runs on the discovery scan's thread; reports no errors.
#pragma once

#include "ZovirOrez/Discovery/SessionFinderRules.h"

namespace vidav::CursorSessionFinder {

/// One find per Cursor process among the candidates (every process when absent), in their order, always with
/// source "cursor"; a session id once, for the first process. No Cursor process: Cursor's folders are not
/// touched.
std::vector<DiscoveredSession>
findActiveCursorSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                         const SessionFinderRules::FinderInputs& inputs = {});

} // namespace vidav::CursorSessionFinder
