// The cleanup sweep, the application's heartbeat: every three seconds one fixed sequence of steps refreshes
// the census, advances the status clock, checks the processes behind the cards, settles desktop-app
// sessions, removes cards idle or archived too long, and recomputes the derived summary.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Discovery/SweepRules.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"

#include <algorithm>

namespace vidav {

namespace {

bool isLiveSweptProcess(std::int32_t pid, const std::optional<TimePoint>& startedAt) {
    return ProcessIdentity{pid, startedAt}.isLive();
}

bool isLocalCodexTerminal(const SessionMap& cards, const std::string& sessionId) {
    const auto card = cards.find(sessionId);
    return card != cards.end() && CodexTerminalRule::isLocalCodexTerminalCard(card->second, sessionId);
}

} // namespace

void AppState::cleanupIdleSessions() {
    // 1-3: the census and the status clock.
    refreshClaudeAgentListIfDue();
    refreshClaudeCensusHeadlessSubagents(clock_());
    advanceStatusClock();

    // 4-7: background shells, then the watched processes: exits are handed on, and orphans signalled, only
    // once every watch has been looked at.
    sweepBackgroundShellLiveness();
    const auto findings = services_.processes->checkMonitoredProcesses();
    for (const auto& [sessionId, process] : findings.exited)
        services_.processes->handleProcessExit(sessionId, process);
    for (const auto& [sessionId, pid] : findings.orphans) {
        if (services_.processes->signalOrphan(sessionId, pid) == ProcessTracking::OrphanSignal::withheld) {
            log("AppState",
                std::string(
                    "🛡️ orphan signal withheld from a Codex host or an unreadable process pid=") +
                    std::to_string(pid) + " session=" + sessionId);
            continue;
        }
        log("AppState", std::string("⚠️ terminating reparented orphan pid=") + std::to_string(pid) +
                            " session=" + sessionId);
        if (services_.processes->orphanSweepMayRemoveCard(sessionId))
            removeSession(sessionId, StatusRemovalReason::sessionEnded);
    }

    // 8-11: native-app turn ends, the herdr joins, tab titles and the cards nobody watches.
    sweepNativeAppTurnEnds();
    refreshWitnessJoins();
    refreshTerminalTabTitlesIfNeeded(clock_());
    services_.processes->sweepUnmonitoredCards();

    // 12-13: running applications. Linux keeps no index of them, so only an override names any.
    const SessionMap atStart = sessions_;
    const std::set<std::string> running = runningBundleIdsOverride_.value_or(std::set<std::string>{});
    sweepRunningApplications(running, atStart);

    // 14-17: Virare and the desktop chat app.
    const bool virareEnabled = discoveryHost_->agentEnabled("virare");
    const auto anyCardOf = [this](std::string_view source) {
        return std::ranges::any_of(sessions_,
                                   [&](const auto& entry) { return entry.second.source == source; });
    };
    if (virareEnabled || anyCardOf("virare"))
        services_.discovery->refreshVirarePresence();
    if (virareEnabled || std::ranges::any_of(sessions_, [this](const auto& entry) {
            return services_.desktopChat->isVirareCloudTaskCardId(entry.first);
        }))
        services_.desktopChat->integrateVirareCloudTasks(clock_());
    if (discoveryHost_->agentEnabled("claudechat") || anyCardOf("claudechat") ||
        (virareEnabled && claudeDesktopRunning_))
        services_.desktopChat->integrateClaudechatPresence();
    services_.desktopChat->reconcileClaudeWindowObserver(clock_());

    // 18-22: tentative restores, the idle timeout and archive retention, tool uses, the summary. The roster
    // rows are read at most once per pass.
    std::optional<std::map<std::string, HerdrWitnessAgent>> rows;
    if (!codexTentativeRestores_.empty()) {
        rows = rosterRowsBySession();
        settleTentativeCodexRestores(clock_(), rows);
    }
    sweepIdleTimeout(rows);
    sweepArchiveRetention();
    prunePendingToolUses();
    refreshDerivedState(clock_());
}

void AppState::setCodexTentativeRestore(const std::string& sessionId, std::optional<TimePoint> restoredAt) {
    auto restores = codexTentativeRestores_;
    if (restoredAt)
        restores.insert_or_assign(sessionId, *restoredAt);
    else
        restores.erase(sessionId);
    assign(AppStateField::codexTentativeRestores, codexTentativeRestores_, std::move(restores));
}

long long AppState::sweepSetting(const std::string& key) const {
    // A key never set reads as registered; one that holds no whole number reads as 0 (off).
    if (settings_.value(key))
        return settings_.integer(key).value_or(0);
    const JSONValue& defaults = SettingsManager::registeredDefaults();
    const auto registered = defaults.find(key);
    return registered != defaults.end() && registered->is_number_integer() ? registered->get<long long>() : 0;
}

// ---- Background shells ----

void AppState::sweepBackgroundShellLiveness() {
    const TimePoint now = clock_();
    std::vector<std::string> ids;
    for (const auto& [sessionId, card] : sessions_)
        ids.push_back(sessionId);
    for (const std::string& sessionId : ids) {
        const auto found = sessions_.find(sessionId);
        if (found == sessions_.end() || found->second.backgroundTasks.empty())
            continue;
        const SessionSnapshot& card = found->second;
        const auto reapable =
            SweepRules::reapableBackgroundTaskIds(card.backgroundTasks, now, backgroundTaskGrace);
        if (reapable.empty() || card.isRemote() || !card.cliPid || *card.cliPid < 1 ||
            ProcessInfo::hasLiveBackgroundDescendant(*card.cliPid, backgroundDescendantDepth))
            continue;
        SessionSnapshot copy = card;
        // The engine's side effects for these inputs are not carried out: only the ledger changes.
        for (const std::string& toolUseId : reapable)
            (void)statusEngine_.apply(StatusInput::ledgerTaskDead(toolUseId), copy);
        updateSessions([&](SessionMap& cards) { cards.insert_or_assign(sessionId, std::move(copy)); });
    }
}

// ---- Native-app turn ends ----

std::optional<TimePoint> AppState::nativeAppFinishedTurnTimestamp(const std::string& sessionId,
                                                                  const SessionSnapshot& card) {
    if (card.source == "codex")
        return CodexRolloutReaders::latestFinishedTurnTimestamp(
            sessionId, card, [](std::int32_t pid) { return ProcessInfo::startTime(pid); });
    // Qoder's and CodeBuddy's transcripts are found by their finders, which have not landed: until then
    // their cards end by the silence rule, as every other source's do.
    return std::nullopt;
}

void AppState::sweepNativeAppTurnEnds() {
    const TimePoint now = clock_();
    if (std::ranges::any_of(nativeAppTurnEndMemo_,
                            [this](const auto& entry) { return !sessions_.contains(entry.first); }))
        std::erase_if(nativeAppTurnEndMemo_,
                      [this](const auto& entry) { return !sessions_.contains(entry.first); });

    std::vector<std::string> ended;
    std::vector<std::string> ids;
    for (const auto& [sessionId, card] : sessions_)
        ids.push_back(sessionId);
    for (const std::string& sessionId : ids) {
        const auto found = sessions_.find(sessionId);
        if (found == sessions_.end() || !services_.processes->monitoredProcess(sessionId))
            continue;
        const SessionSnapshot& card = found->second;
        if (!card.isNativeAppMode() || card.status != AgentActivity::working || card.currentTool ||
            card.toolDescription)
            continue;
        const Duration quiet = now - card.lastActivity;
        if (quiet < nativeAppTurnEndQuiet)
            continue;
        std::optional<TimePoint> finishedAt;
        const auto memo = nativeAppTurnEndMemo_.find(sessionId);
        if (memo != nativeAppTurnEndMemo_.end() && memo->second.lastActivity == card.lastActivity) {
            finishedAt = memo->second.finishedAt;
        } else {
            finishedAt = nativeAppFinishedTurnReader_(sessionId, card);
            nativeAppTurnEndMemo_.insert_or_assign(sessionId,
                                                   NativeAppTurnEndReading{card.lastActivity, finishedAt});
        }
        if ((finishedAt && *finishedAt >= card.lastActivity - nativeAppFinishedTolerance) ||
            quiet > nativeAppTurnEndSilence)
            ended.push_back(sessionId);
    }
    // The ids are listed from an ordered map, so they are already ascending.
    for (const std::string& sessionId : ended)
        promptInput(StatusInput::witnessSample({WitnessSample::PaneStatus::idle, true}), sessionId);
}

// ---- Herdr joins ----

void AppState::retireDaemonHostedPaneReadings() {
    std::vector<std::string> ids;
    for (const auto& [sessionId, card] : sessions_) {
        if (!card.witnessStatus || *card.witnessStatus == WitnessSample::PaneStatus::unknown ||
            card.witnessIsStandIn)
            continue;
        if (CodexTerminalRule::isDaemonHostedCard(card, sessionId) ||
            services_.desktopChat->desktopHostBundleId(card))
            ids.push_back(sessionId);
    }
    for (const std::string& sessionId : ids)
        promptInput(StatusInput::witnessSample({WitnessSample::PaneStatus::unknown, false}), sessionId);
}

void AppState::refreshWitnessJoins() {
    retireDaemonHostedPaneReadings();
    auto refresh = SweepRules::witnessJoinRefresh(sessions_, [this](const SessionSnapshot& card) {
        return services_.desktopChat->desktopHostBundleId(card).has_value();
    });
    herdr_->setWitnessSocketEnvironments(std::move(refresh.socketEnvironments));
    refreshWorkspaceLabelsIfNeeded(clock_());
    const auto rows = rosterRowsBySession();
    rebuildSessionWorkspaceLabels(rows);
    rebuildSessionPaneNames(rows);
    rebuildSessionHerdrAccounts(rows);
    refreshTabLabelsIfNeeded(clock_());
    rebuildSessionNameInputs(rows, settings_);
    if (const auto& subscriber = witnessSubscriber())
        for (const auto& [sessionId, paneID] : refresh.capturedPanes)
            subscriber->noteCapturedPane(sessionId, paneID);
}

// ---- Removal by host application and by time ----

void AppState::sweepRunningApplications(const std::set<std::string>& running, const SessionMap& atStart) {
    setClaudeDesktopRunning(running.contains(std::string(claudeDesktopBundleId)));
    setIdlePanelReason(deriveIdlePanelReason(claudeDesktopRunning_, discoveryHost_->agentEnabled("virare")));

    for (const auto& [sessionId, card] : atStart) {
        if (card.archived || !card.isNativeAppMode() || !card.termBundleId ||
            running.contains(*card.termBundleId))
            continue;
        if (card.holdsUnseenFailure() || card.exitSealed || SweepRules::isStandingStallTombstone(card))
            continue;
        // A host only guessed from the process stays while that process runs.
        if (card.codexAppBundleIsProcessGuess && card.cliPid && *card.cliPid >= 1 &&
            isLiveSweptProcess(*card.cliPid, card.cliStartTime))
            continue;
        if (isLocalCodexTerminal(sessions_, sessionId) || !protectedAskPromptIds(sessionId).empty())
            continue;
        removeSession(sessionId, StatusRemovalReason::sessionDied);
    }
}

void AppState::sweepIdleTimeout(std::optional<std::map<std::string, HerdrWitnessAgent>>& rows) {
    const long long timeout = sweepSetting("sessionTimeout");
    const TimePoint now = clock_();
    const SessionMap atStart = sessions_;
    for (const auto& [sessionId, card] : atStart) {
        if (card.status != AgentActivity::idle || card.source == "virare" || card.source == "claudechat" ||
            card.claudeAgentListOnly || card.archived || SweepRules::isStandingStallTombstone(card) ||
            card.exitSealed || card.manuallyDone || card.parked)
            continue;
        const long long idleMinutes =
            std::chrono::duration_cast<std::chrono::minutes>(now - card.lastActivity).count();
        const bool watched = services_.processes->monitoredProcess(sessionId).has_value();
        const bool codexTerminal = isLocalCodexTerminal(sessions_, sessionId);
        const bool due = (timeout >= 1 && idleMinutes >= timeout) ||
                         (!codexTerminal && !watched && idleMinutes >= unwatchedIdleFloorMinutes);
        if (!due)
            continue;
        if (codexTerminal) {
            if (codexTentativeRestores_.contains(sessionId))
                continue;
            if (!rows)
                rows = rosterRowsBySession();
            if (codexTerminalCardProvenLive(sessionId, rows, clock_()))
                continue;
        }
        log("AppState", std::string("🧹 idle sweep removed session=") + sessionId + " idle=" +
                            std::to_string(idleMinutes) + "m timeout=" + std::to_string(timeout) + "m");
        removeSession(sessionId, StatusRemovalReason::sessionEnded);
    }
}

void AppState::sweepArchiveRetention() {
    // Beyond a million hours (over a century) the cut-off would leave the clock's range: kept for ever too.
    const long long hours = sweepSetting("archiveRetentionHours");
    if (hours < 1 || hours > 1'000'000)
        return;
    const TimePoint cutoff = clock_() - std::chrono::hours(hours);
    const SessionMap atStart = sessions_;
    for (const auto& [sessionId, card] : atStart) {
        if (!card.archived || !card.archivedAt || *card.archivedAt >= cutoff)
            continue;
        log("AppState", std::string("🗄️ retention swept archived session=") + sessionId);
        removeSession(sessionId, StatusRemovalReason::archiveExpired);
    }
}

} // namespace vidav
