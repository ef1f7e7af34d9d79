// Discovery of sessions from the agents' own files, as the application state drives it. Stand-in: scans,
// watches and sweeps nothing until discovery arrives; the restore brings the saved cards back as written.
#pragma once

#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/Time.h"

#include <vector>

namespace vidav {

class SessionDiscovery {
public:
    virtual ~SessionDiscovery() = default;

    /// The cards of the previous run from the sessions file's records (an empty list when the file was
    /// missing or unreadable), their drafts put back into `drafts`.
    virtual SessionMap restoreSessions(const std::vector<PersistedSession>& persisted,
                                       PromptDraftStore& drafts, const VidavClock& clock) {
        return SessionPersistence::restore(persisted, drafts, clock);
    }
    /// One tick of the cleanup sweep.
    virtual void cleanupSweep() {}
    virtual void requestDiscoveryScan() {}
    virtual bool projectsWatcherRunning() const { return false; }
    /// Watches the agents' store folders.
    virtual void startProjectsWatcher() {}
    virtual void tearDownProjectsWatcher() {}
    /// Cancels the discovery scan, the Virare presence walk and the chat-store read, and drops a rescan
    /// that was asked for meanwhile.
    virtual void cancelTasks() {}
};

} // namespace vidav
