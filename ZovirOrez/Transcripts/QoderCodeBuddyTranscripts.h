// Qoder's and CodeBuddy's own JSON Lines transcripts: when each last finished a turn, and CodeBuddy's model
// and last lines. Finding the files is the callers'. Stateless; any thread; lines of other kinds are passed
// over.
#pragma once

#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::QoderCodeBuddyTranscripts {

/// The latest time (by time, not by place) of a Qoder record that ends a turn: a "progress" record of the
/// "Stop" or "SessionEnd" hook, or an "assistant" record with text. Its "timestamp" is an RFC 3339 text.
std::optional<TimePoint> qoderLatestTerminalTurnTimestamp(std::string_view text);

/// The latest time of a CodeBuddy assistant "message" record that is "completed" and has text. Its
/// "timestamp" is a number of milliseconds since 1970.
std::optional<TimePoint> codeBuddyLatestTerminalTurnTimestamp(std::string_view text);

/// The model (the first in the transcript's last 256 KiB, from a record with text) and the last lines.
TranscriptRows readRecentFromCodeBuddy(const std::string& path);

} // namespace vidav::QoderCodeBuddyTranscripts
