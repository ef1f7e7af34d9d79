// The one-shot reader of a Codex rollout's end: the last conversation lines and the model of the thread.
// Stateless; any thread.
#pragma once

#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::CodexRolloutRows {

inline constexpr std::uint64_t tailBytes = 262'144;

/// The rows and model of a rollout's text. A line Codex states twice counts once: user lines come from the
/// "event_msg" records, from "response_item" records only when the text has none of the first kind, and an
/// assistant "response_item" that repeats the assistant line just before it is dropped. A "turn_context"
/// model beats a "session_meta" one.
TranscriptRows parseTailRows(std::string_view text);

/// `parseTailRows` of the rollout's last 256 KiB.
TranscriptRows readRecent(const std::string& path);

/// The model of the newest recent rollout (since `processStart`) whose first line names exactly `cwd`.
std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart,
                                              TimePoint now = std::chrono::system_clock::now());

} // namespace vidav::CodexRolloutRows
