#include "Vidav/CardControls/ArchiveActions.h"

#include "Vidav/AppState/PanelCardActions.h"

namespace vidav::ArchiveActions {

void archiveGroup(PanelCardActions& actions, const std::vector<std::string>& ids) {
    actions.setArchiveUndoCandidate(std::nullopt);
    for (const std::string& id : ids)
        static_cast<void>(actions.archiveSession(id));
}

void restoreRow(PanelCardActions& actions, const std::string& sessionId,
                const std::function<void()>& onLastRowLeft) {
    static_cast<void>(actions.restoreArchivedSession(sessionId));
    if (actions.archivedRowCount() == 0 && onLastRowLeft)
        onLastRowLeft();
}

void removeRow(PanelCardActions& actions, const std::string& sessionId,
               const std::function<void()>& onLastRowLeft) {
    actions.removeArchivedSession(sessionId);
    if (actions.archivedRowCount() == 0 && onLastRowLeft)
        onLastRowLeft();
}

} // namespace vidav::ArchiveActions
