// Which Cursor conversation a child conversation belongs to, read from where Cursor keeps its transcript.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::CursorSessionFolding {

/// The transcript folder whose next component names the parent conversation.
inline constexpr std::string_view transcriptsFolder = "agent-transcripts";

/// The conversation id (a UUID) in the path component right after the last "agent-transcripts"; absent for
/// a blank path, a path without that folder, or a component that is no UUID.
std::optional<std::string> parentConversationId(std::string_view transcriptPath);

/// The conversation a child conversation folds into: the transcript's parent conversation when it is another
/// one than the child itself. Absent for a blank child id or without a transcript path.
std::optional<std::string> foldTarget(std::string_view childSessionId,
                                      std::optional<std::string_view> transcriptPath);

} // namespace vidav::CursorSessionFolding
