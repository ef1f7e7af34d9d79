// The cleanup sweep, the application's heartbeat: every three seconds one fixed sequence of steps refreshes
// the census, advances the status clock, checks the processes behind the cards, settles desktop-app
// sessions, removes cards idle or archived too long, and recomputes the derived summary. The sweep's own
// steps are CleanupSweepChannel's; the sequence reaches into every channel, so it is the state's.
#include "Vidav/AppState/AppState.h"

#include "Vidav/ClaudeCensus/ClaudeHeadlessChannel.h"
#include "Vidav/Claudechat/AppCardKeys.h"
#include "Vidav/Codex/CodexRestoreProofChannel.h"
#include "Vidav/Discovery/SweepRules.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"

#include <algorithm>

namespace vidav {

void AppState::cleanupIdleSessions() {
    // 1-3: the census and the status clock.
    claude_->census().refreshIfDue();
    claudeHeadless_->refreshRows(clock_());
    advanceStatusClock();

    // 4-7: background shells, then the watched processes.
    cleanupSweep_->sweepBackgroundShells();
    cleanupSweep_->sweepWatchedProcesses();

    // 8-11: native-app turn ends, the herdr joins, tab titles and the cards nobody watches.
    cleanupSweep_->sweepNativeAppTurnEnds();
    refreshWitnessJoins();
    terminalTabTitles_->refreshIfNeeded(clock_());
    services_.processes->sweepUnmonitoredCards();

    // 12-13: running applications.
    const std::set<std::string> running = cleanupSweep_->runningBundleIds();
    setClaudeDesktopRunning(running.contains(std::string(claudeDesktopBundleId)));
    setIdlePanelReason(deriveIdlePanelReason(claudeDesktopRunning_, discoveryHost_->agentEnabled("virare")));
    cleanupSweep_->sweepRunningApplications(running);

    // 14-17: Virare and the desktop chat app.
    const bool virareEnabled = discoveryHost_->agentEnabled("virare");
    const auto anyCardOf = [this](CardIndex::Kind kind) { return !cardStore().cardsOfKind(kind).empty(); };
    if (virareEnabled || anyCardOf(cleanupSweep_->kinds().virare))
        services_.discovery->refreshVirarePresence();
    if (virareEnabled || anyCardOf(cleanupSweep_->kinds().virareCloudTasks))
        services_.desktopChat->integrateVirareCloudTasks(clock_());
    if (discoveryHost_->agentEnabled("claudechat") || anyCardOf(cleanupSweep_->kinds().claudechat) ||
        (virareEnabled && claudeDesktopRunning_))
        claudechat_->readCycle().presenceTick();
    services_.desktopChat->reconcileClaudeWindowObserver(clock_());

    // 18-23: tentative restores, closed Codex terminals, the idle timeout and archive retention, tool uses,
    // the summary. The roster rows are read at most once per pass.
    std::optional<std::map<std::string, HerdrWitnessAgent>> rows;
    if (!codexRestoreProof_->trials().empty()) {
        rows = herdr_->rosterRowsBySession();
        codexRestoreProof_->settle(clock_(), rows);
    }
    cleanupSweep_->sweepClosedCodexTerminals();
    cleanupSweep_->sweepIdleTimeout(rows);
    cleanupSweep_->sweepArchiveRetention();
    prunePendingToolUses();
    refreshDerivedState(clock_());
}

// ---- Herdr joins ----

void AppState::retireDaemonHostedPaneReadings() {
    std::vector<std::string> ids;
    for (const auto& [at, sessionId] : cardStore().cardsOfKind(cleanupSweep_->kinds().hostedPaneReadings))
        ids.push_back(sessionId);
    for (const std::string& sessionId : ids)
        promptInput(StatusInput::witnessSample({WitnessSample::PaneStatus::unknown, false}), sessionId);
}

void AppState::refreshWitnessJoins() {
    retireDaemonHostedPaneReadings();
    auto refresh = SweepRules::witnessJoinRefresh(
        sessions_, cardStore().cardsOfKind(cleanupSweep_->kinds().capturedEnvironments),
        [](const SessionSnapshot& card) { return AppCardKeys::desktopHostBundleId(card).has_value(); });
    herdr_->setWitnessSocketEnvironments(std::move(refresh.socketEnvironments));
    herdr_->refreshWorkspaceLabelsIfNeeded(clock_());
    const auto rows = herdr_->rosterRowsBySession();
    herdr_->rebuildSessionWorkspaceLabels(rows);
    herdr_->rebuildSessionPaneNames(rows);
    herdr_->rebuildSessionHerdrAccounts(rows);
    herdr_->refreshTabLabelsIfNeeded(clock_());
    herdr_->rebuildSessionNameInputs(rows, settings_);
    if (const auto& subscriber = herdr_->witnessSubscriber())
        for (const auto& [sessionId, paneID] : refresh.capturedPanes)
            subscriber->noteCapturedPane(sessionId, paneID);
}

} // namespace vidav
