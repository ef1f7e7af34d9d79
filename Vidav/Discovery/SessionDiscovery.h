// Discovery of sessions from the agents' own files, as the application state drives it. Stand-in: scans,
// watches, sweeps and routes nothing until discovery arrives; the restore brings the saved cards back as
// written.
#pragma once

#include "ZovirOrez/Session/DiscoveredSession.h"
#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <set>
#include <string>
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

    // ---- Subsessions: a Codex or Cursor child's find goes onto its parent's card ----

    /// Routes a discovered Codex subagent thread onto its parent's card; true when the find is dealt with
    /// (it then makes no card of its own).
    virtual bool routeDiscoveredSubsessionIfNeeded(const DiscoveredSession& find) {
        (void)find;
        return false;
    }
    /// Re-applies "pluginSessionMode" to the Codex and Cursor subagent cards already known; true when a card
    /// changed.
    virtual bool applyCodexSubsessionModeToKnownSessions() { return false; }
    virtual bool applyCursorSubsessionModeToKnownSessions() { return false; }
    /// The card a subagent of the Codex thread `parentThreadId` folds onto, climbing the thread's ancestors
    /// (read once each into `memo`), never one of `withdrawing`; absent when none.
    virtual std::optional<std::string>
    codexFoldTarget(const std::string& parentThreadId, const std::set<std::string>& withdrawing,
                    std::map<std::string, std::optional<std::string>>& memo) {
        (void)parentThreadId;
        (void)withdrawing;
        (void)memo;
        return std::nullopt;
    }
};

} // namespace vidav
