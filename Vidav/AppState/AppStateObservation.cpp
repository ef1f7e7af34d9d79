#include "Vidav/AppState/AppState.h"

#include "Vidav/Card/CardNameChannel.h"
#include "Vidav/Creatures/CreatureKeys.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <utility>

namespace vidav {

void AppState::startSessionDiscovery() {
    SessionNameStore::prune(clock_(), settings_);
    cleanupSweep_->start([this] { services_.discovery->cleanupSweep(); });
    herdr_->startWitnessSubscriber();
    restorePreviousRunCards();
    claude_->census().setActive(true);
    claude_->census().refreshIfDue();
    pruneCreatureRules();
    services_.discovery->requestDiscoveryScan();
    if (!services_.discovery->projectsWatcherRunning())
        services_.discovery->startProjectsWatcher();
}

void AppState::stopSessionDiscovery() {
    claude_->census().stop();
    services_.discovery->tearDownProjectsWatcher();
    herdr_->stopWitnessSubscriber();
    cleanupSweep_->stop();
    if (saveTask_) {
        saveTask_->cancel();
        saveTask_.reset();
    }
    stopPillClock();
    unsavedSince_.reset();
    services_.discovery->cancelTasks();
    claudechat_->readCycle().cancel();
    services_.desktopChat->shutdownWindowObserver();
    services_.processes->stopAllMonitors();
}

void AppState::removeRemoteSessions(const std::string& hostId) {
    std::vector<std::string> ids;
    for (const auto& [id, card] : sessions_) {
        if (card.remoteHostId == hostId)
            ids.push_back(id);
    }
    for (const auto& id : ids)
        removeSession(id, StatusRemovalReason::cardWithdrawn);
    refreshDerivedState(clock_());
}

void AppState::restorePreviousRunCards() {
    if (savedSessionsRestored_)
        return;
    savedSessionsRestored_ = true;
    restoreSessionsFromFile();
}

void AppState::restoreSessionsFromFile() {
    // `load` already drops a missing file and moves an undecodable one aside, so the restore always runs.
    const auto records = SessionPersistence::load(clock_());
    std::set<std::string> before;
    for (const auto& entry : sessions_)
        before.insert(entry.first);
    restore_->restore(records);
    std::vector<std::string> added;
    for (const auto& entry : sessions_)
        if (!before.contains(entry.first))
            added.push_back(entry.first);
    // The sessions file does not keep the names the user gave; the settings do.
    cardNames_->applyStoredNames(added);
}

void AppState::pruneCreatureRules() {
    std::set<std::string> sessionKeys;
    std::set<std::string> paneKeys;
    for (const auto& [id, card] : sessions_) {
        sessionKeys.insert(id);
        if (auto pane = creaturePaneKey(card))
            paneKeys.insert(std::move(*pane));
    }
    services_.creatures->pruneRules(sessionKeys, paneKeys, clock_());
}

} // namespace vidav
