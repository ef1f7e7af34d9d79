#include "Vidav/CardControls/ArchiveActions.h"

#include "Vidav/AppState/AppState.h"

namespace vidav::ArchiveActions {

void archiveGroup(AppState& appState, const std::vector<std::string>& ids) {
    appState.setArchiveUndoCandidate(std::nullopt);
    for (const std::string& id : ids)
        static_cast<void>(appState.archiveSession(id));
}

void restoreRow(AppState& appState, const std::string& sessionId,
                const std::function<void()>& onLastRowLeft) {
    static_cast<void>(appState.restoreArchivedSession(sessionId));
    if (appState.archivedRowCount() == 0 && onLastRowLeft)
        onLastRowLeft();
}

void removeRow(AppState& appState, const std::string& sessionId, const std::function<void()>& onLastRowLeft) {
    appState.removeArchivedSession(sessionId);
    if (appState.archivedRowCount() == 0 && onLastRowLeft)
        onLastRowLeft();
}

} // namespace vidav::ArchiveActions
