// The one-shot reader of a Claude Code transcript's end: the last conversation lines and the model. For a
// transcript nobody follows yet (a card just attached, a model lookup, a session discovery found).
// Stateless; any thread.
#pragma once

#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vidav::ClaudeTranscriptRows {

/// The windows a read grows through, from the end of the file.
inline constexpr std::uint64_t firstWindow = 262'144;
inline constexpr std::uint64_t windowGrowth = 4;
inline constexpr std::uint64_t largestWindow = 2'097'152;

/// The model named last and the last user and assistant lines of `text` (each record gives at most one).
TranscriptRows parseTailRows(std::string_view text);

/// Hands `take` the end of the transcript through growing windows (256 KiB, 1 MiB, 2 MiB), each decoded
/// and, when it starts inside the file, without its first, cut line (unless that is all it holds), until
/// `take` answers true or the window covers the file or reaches 2 MiB. Stops at a window that cannot be read
/// or decoded.
void forEachGrowingWindow(const std::string& path, const std::function<bool(std::string_view)>& take);

/// The end of the transcript through growing windows (256 KiB, 1 MiB, 2 MiB), stopping at the first that
/// gives a full set of rows; the window with the most rows wins, the smaller on a tie.
TranscriptRows readRecent(const std::string& path);

} // namespace vidav::ClaudeTranscriptRows
