// The Copilot command-line agent's own store: a folder per session under "<home>/.copilot/session-state",
// each with an "events.jsonl" log. Read for a Copilot card's model and, by discovery, for its sessions.
// Stateless; any thread; what cannot be read is absent, false or passed over.
#pragma once

#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vidav::CopilotSessionStore {

/// At most this many logs, newest first, are tested for a working directory.
inline constexpr std::size_t logsSearched = 50;
/// The working directory is looked for only this far into a log.
inline constexpr std::uint64_t headBytes = 32'768;

/// The model of the newest session of `cwd` since `processStart`, under "<home>/.copilot/session-state".
std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart);

/// The newest of the 50 newest logs under `base` that belongs to `cwd`, passing over logs modified more
/// than 10 s before `after`; equal times keep listing order.
std::optional<StoreReads::StoreFile> findRecentSession(const std::string& base, const std::string& cwd,
                                                       std::optional<TimePoint> after);

/// Whether a "session.start" or "hook.start" record in the log's first 32 KiB names exactly `cwd`.
bool sessionMatchesCwd(const std::string& path, const std::string& cwd);

/// The model (the first event in the log's last 256 KiB that names one) and the last lines.
TranscriptRows readRecent(const std::string& path);

} // namespace vidav::CopilotSessionStore
