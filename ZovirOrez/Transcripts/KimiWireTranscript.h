// Kimi's transcript of a session ("wire.jsonl"): wire messages ("TurnBegin", "ContentPart", "TurnEnd" under
// "message") and context records ("turn.prompt", "context.append_message", "context.append_loop_event") read
// into one user row per turn followed by the assistant's text of that turn. Stateless; any thread.
#pragma once

#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <string>

namespace vidav::KimiWireTranscript {

/// The last 10 rows of the transcript's last 256 KiB, oldest first; the model is always absent (the
/// transcript names none). A turn without user text gives no rows; a turn still running gives its user row
/// and the assistant's text so far. Empty when the file cannot be read.
TranscriptRows readRecent(const std::string& path);

} // namespace vidav::KimiWireTranscript
