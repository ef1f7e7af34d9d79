// Cursor's command-line agent's own transcripts: "<home>/.cursor/projects/<project folder>/agent-transcripts/
// <folder>/<id>.jsonl". Read for the rows of a found Cursor session; they name no model. Stateless; any
// thread; what cannot be read is absent or passed over.
#pragma once

#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <optional>
#include <string>

namespace vidav::CursorTranscripts {

/// The project's "agent-transcripts" folder: the working directory in Claude's older folder form, without
/// one leading "-".
std::string transcriptsDir(const std::string& cwd);

/// The newest ".jsonl" one folder level below `dir` (modified no earlier than 10 s before `after`); on
/// equal times the file of the folder listed first.
std::optional<StoreReads::StoreFile> findMostRecentTranscript(const std::string& dir,
                                                              std::optional<TimePoint> after);

/// The last lines of the transcript's last 256 KiB; the model is always absent.
TranscriptRows readRecent(const std::string& path);

/// Cursor's transcripts carry no model: always absent, whatever the store holds.
std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart);

} // namespace vidav::CursorTranscripts
