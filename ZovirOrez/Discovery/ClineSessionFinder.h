// Cline's task in progress: Cline runs inside the editor, so there is no process to pair; the newest task of
// its history (by "ts") is reported when its conversation changed in the last ten minutes. Never writes the
// store; reads the history and one conversation file. Runs on the discovery scan's thread; reports no errors.
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vidav::ClineSessionFinder {

/// How recently the task's conversation must have changed (strictly less counts).
inline constexpr Duration freshness = std::chrono::seconds(600);

/// The newest task under the Cline storage root `root` ("state/taskHistory.json", "tasks/<id>/…") when it is
/// in progress: an empty list or one find. A task id that is not one path component is no task.
std::vector<DiscoveredSession> findActiveClineSessions(const std::string& root,
                                                       TimePoint now = std::chrono::system_clock::now());

/// The model from the history, unchanged, and the conversation's last lines: the last 10 of each role merged
/// in conversation order, of which the last 10. Entries of other roles advance the order without a line.
TranscriptRows readRecentFromClineHistory(const std::string& path,
                                          std::optional<std::string> modelFromHistory);

} // namespace vidav::ClineSessionFinder
