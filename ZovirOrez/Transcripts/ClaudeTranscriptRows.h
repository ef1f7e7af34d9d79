// The one-shot reader of a Claude Code transcript's end: the last conversation lines and the model. For a
// transcript nobody follows yet (a card just attached, a model lookup, a session discovery found).
// Stateless; any thread.
#pragma once

#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vidav::ClaudeTranscriptRows {

/// The windows a read grows through, from the end of the file.
inline constexpr std::uint64_t firstWindow = 262'144;
inline constexpr std::uint64_t windowGrowth = 4;
inline constexpr std::uint64_t largestWindow = 2'097'152;

/// The model named last and the last user and assistant lines of `text` (each record gives at most one).
TranscriptRows parseTailRows(std::string_view text);

/// The end of the transcript through growing windows (256 KiB, 1 MiB, 2 MiB), stopping at the first that
/// gives a full set of rows; the window with the most rows wins, the smaller on a tie.
TranscriptRows readRecent(const std::string& path);

} // namespace vidav::ClaudeTranscriptRows
