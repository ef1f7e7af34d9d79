// The archive controls that are not a single card's: a group header's archive button and the archived list's
// Restore and Remove.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vidav {

class PanelCardActions;

namespace ArchiveActions {

/// Withdraws any undo offer first (a group archive offers none), then archives each id in order; an id the
/// driver refuses (a card waiting for input, gone) is skipped.
void archiveGroup(PanelCardActions& actions, const std::vector<std::string>& ids);
/// The archived list's Restore: brings the card back, then calls `onLastRowLeft` when no row is left.
void restoreRow(PanelCardActions& actions, const std::string& sessionId,
                const std::function<void()>& onLastRowLeft);
/// The archived list's Remove from archive: ends the card, then calls `onLastRowLeft` when no row is left.
void removeRow(PanelCardActions& actions, const std::string& sessionId,
               const std::function<void()>& onLastRowLeft);

} // namespace ArchiveActions
} // namespace vidav
