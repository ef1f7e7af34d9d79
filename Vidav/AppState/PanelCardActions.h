// What the user does to a card through its controls, menu and keys: the click's acknowledgement, done, the
// needs-you dismissal, rename, removal, archive and its undo, the archived rows, parking and the rest phase.
#pragma once

#include "Vidav/Card/ArchiveUndoOffer.h"
#include "Vidav/Card/ArchivedRow.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Status/StatusRemovalReason.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class SettingsBackend;

/// Main thread only, like the state behind it.
class PanelCardActions {
public:
    virtual void acknowledgeCardClick(const std::string& sessionId) = 0;
    virtual bool toggleCardDone(const std::string& sessionId) = 0;
    virtual void dismissNeedsYou(const std::string& sessionId) = 0;
    virtual void vetoEvidenceSeal(const std::string& sessionId) = 0;
    virtual void removeSession(const std::string& sessionId, StatusRemovalReason reason) = 0;
    virtual void commitRename(const std::string& sessionId, std::string_view text,
                              SettingsBackend& defaults) = 0;

    // ---- Archive ----

    virtual std::optional<ArchiveUndoOffer> archiveSession(const std::string& sessionId) = 0;
    virtual void setArchiveUndoCandidate(std::optional<ArchiveUndoOffer> offer) = 0;
    virtual std::optional<ArchiveUndoOffer> archiveUndoOffer() const = 0;
    virtual void offerArchiveUndo(const std::optional<ArchiveUndoOffer>& offer) = 0;
    virtual void undoLastArchive() = 0;
    virtual std::vector<ArchivedRow> archivedRows() const = 0;
    virtual std::size_t archivedRowCount() const = 0;
    virtual bool restoreArchivedSession(const std::string& sessionId) = 0;
    virtual void removeArchivedSession(const std::string& sessionId) = 0;

    // ---- Parking and the rest phase ----

    virtual void parkSession(const std::string& sessionId) = 0;
    virtual void unparkSession(const std::string& sessionId) = 0;
    virtual void moveSessionRest(const std::string& sessionId, SessionRestPhase phase) = 0;

    /// What an action that changed a card by hand asks for after it: the save, and the derived fields again.
    virtual void scheduleSave() = 0;
    virtual void refreshDerivedState(TimePoint now) = 0;

protected:
    PanelCardActions() = default;
    PanelCardActions(const PanelCardActions&) = delete;
    PanelCardActions& operator=(const PanelCardActions&) = delete;
    ~PanelCardActions() = default;
};

} // namespace vidav
