// The spoken "Archived · Undo" announcement. The application installs a poster that raises an alert for
// assistive technologies; tests install one that records the text. Nothing waits for the speech.
#pragma once

#include <functional>
#include <string>

namespace vidav::ArchiveUndoVoice {

using Poster = std::function<void(const std::string& text)>;

/// Speaks `text` through the installed poster; does nothing when none is installed.
void post(const std::string& text);
/// Installs `poster` and returns the one it replaces.
Poster setPoster(Poster poster);

} // namespace vidav::ArchiveUndoVoice
