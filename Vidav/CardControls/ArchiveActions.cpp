#include "Vidav/CardControls/ArchiveActions.h"

#include "Vidav/AppState/PanelState.h"

namespace vidav::ArchiveActions {

void archiveGroup(PanelState& appState, const std::vector<std::string>& ids) {
    appState.setArchiveUndoCandidate(std::nullopt);
    for (const std::string& id : ids)
        static_cast<void>(appState.archiveSession(id));
}

void restoreRow(PanelState& appState, const std::string& sessionId,
                const std::function<void()>& onLastRowLeft) {
    static_cast<void>(appState.restoreArchivedSession(sessionId));
    if (appState.archivedRowCount() == 0 && onLastRowLeft)
        onLastRowLeft();
}

void removeRow(PanelState& appState, const std::string& sessionId,
               const std::function<void()>& onLastRowLeft) {
    appState.removeArchivedSession(sessionId);
    if (appState.archivedRowCount() == 0 && onLastRowLeft)
        onLastRowLeft();
}

} // namespace vidav::ArchiveActions
