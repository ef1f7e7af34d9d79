#include "Vidav/Discovery/CleanupSweepChannel.h"
#include "Vidav/Claudechat/AppCardKeys.h"
#include "Vidav/Claudechat/VirareCloudPorts.h"
#include "Vidav/Discovery/CodexTrialReads.h"
#include "Vidav/Herdr/HerdrWitnessRows.h"

#include "Vidav/Discovery/ProcessTracking.h"
#include "Vidav/Discovery/SweepRules.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Discovery/FlatStoreSessionFinders.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/RepeatingTask.h"
#include "ZovirOrez/Transcripts/QoderCodeBuddyTranscripts.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vidav {

CleanupSweepChannel::CleanupSweepChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {
    // Each step walks the cards it can act on, kept by the store as they change: a pass at rest then costs
    // the few cards of each kind rather than every card once a step.
    kinds_.backgroundShells = store_.defineKind([](const std::string&, const SessionSnapshot& card) {
        return !card.backgroundTasks.empty() && !card.isRemote() && card.cliPid && *card.cliPid >= 1;
    });
    kinds_.nativeAppTurns = store_.defineKind([](const std::string&, const SessionSnapshot& card) {
        return card.isNativeAppMode() && card.status == AgentActivity::working && !card.currentTool &&
               !card.toolDescription;
    });
    kinds_.nativeAppHosts = store_.defineKind([](const std::string&, const SessionSnapshot& card) {
        return !card.archived && card.isNativeAppMode() && card.termBundleId.has_value();
    });
    // Only a pseudo-terminal vanishes when its tab closes; a console or a path from elsewhere proves nothing.
    kinds_.codexPseudoTerminals = store_.defineKind([](const std::string& key, const SessionSnapshot& card) {
        return card.source == "codex" && card.ttyPath && card.ttyPath->starts_with("/dev/pts/") &&
               !card.archived && !card.parked && !card.exitSealed &&
               CodexTerminalRule::isLocalCodexTerminalCard(card, key);
    });
    kinds_.codexDaemonThreads = store_.defineKind([](const std::string& key, const SessionSnapshot& card) {
        return !card.archived && !card.parked && !card.exitSealed &&
               CodexTerminalRule::isDaemonHostedCard(card, key);
    });
    // The idle cards the timeout may take, oldest activity first.
    kinds_.idleByActivity = store_.defineKind([](const std::string&,
                                                 const SessionSnapshot& card) -> std::optional<TimePoint> {
        if (card.status != AgentActivity::idle || card.source == "virare" || card.source == "claudechat" ||
            card.claudeAgentListOnly || card.archived || SweepRules::isStandingStallTombstone(card) ||
            card.exitSealed || card.manuallyDone || card.parked)
            return std::nullopt;
        return card.lastActivity;
    });
    // The archived cards with a time of archiving, the longest archived first.
    kinds_.archivedByAge =
        store_.defineKind([](const std::string&, const SessionSnapshot& card) -> std::optional<TimePoint> {
            if (!card.archived || !card.archivedAt)
                return std::nullopt;
            return *card.archivedAt;
        });
    kinds_.virare = store_.defineSourceKind("virare");
    kinds_.claudechat = store_.defineSourceKind("claudechat");
    kinds_.virareCloudTasks = store_.defineKind([this](const std::string& key, const SessionSnapshot&) {
        return links_.cloudTasks != nullptr && links_.cloudTasks->isVirareCloudTaskCardId(key);
    });
    kinds_.hostedPaneReadings = store_.defineKind([](const std::string& key, const SessionSnapshot& card) {
        if (!card.witnessStatus || *card.witnessStatus == WitnessSample::PaneStatus::unknown ||
            card.witnessIsStandIn)
            return false;
        return CodexTerminalRule::isDaemonHostedCard(card, key) ||
               AppCardKeys::desktopHostBundleId(card).has_value();
    });
    kinds_.capturedEnvironments = store_.defineKind(
        [](const std::string&, const SessionSnapshot& card) { return !card.capturedEnvironment.empty(); });
}

// ---- The timer ----

void CleanupSweepChannel::start(std::function<void()> pass) {
    if (!timer_)
        timer_ = scheduleRepeating(*links_.mainQueue, interval, links_.alive, std::move(pass));
}

void CleanupSweepChannel::stop() {
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
}

// ---- Rules ----

long long CleanupSweepChannel::setting(const std::string& key) const {
    if (links_.settings->value(key))
        return links_.settings->integer(key).value_or(0);
    const JSONValue& defaults = SettingsManager::registeredDefaults();
    const auto registered = defaults.find(key);
    return registered != defaults.end() && registered->is_number_integer() ? registered->get<long long>() : 0;
}

bool CleanupSweepChannel::isLocalCodexTerminal(const std::string& sessionId) const {
    const SessionSnapshot* card = store_.card(sessionId);
    return card != nullptr && CodexTerminalRule::isLocalCodexTerminalCard(*card, sessionId);
}

std::set<std::string> CleanupSweepChannel::runningBundleIds() const {
    if (runningBundleIdsOverride_)
        return *runningBundleIdsOverride_;
    if (links_.runningApplications != nullptr)
        return links_.runningApplications->bundleIdentifiers();
    return {};
}

// ---- Background shells ----

bool CleanupSweepChannel::systemLiveBackgroundChild(std::int32_t pid) {
    return ProcessInfo::hasLiveBackgroundDescendant(pid, backgroundDescendantDepth);
}

void CleanupSweepChannel::sweepBackgroundShells() {
    // One read of every card, in place; only the few with a task to close are listed, and changed after the
    // walk, since a change may reorder nothing but must not run under it.
    const TimePoint now = links_.clock();
    std::vector<std::pair<std::string, std::vector<std::string>>> reaped;
    for (const auto& [at, sessionId] : store_.cardsOfKind(kinds_.backgroundShells)) {
        const SessionSnapshot& card = *store_.card(sessionId);
        auto reapable = SweepRules::reapableBackgroundTaskIds(card.backgroundTasks, now, backgroundTaskGrace);
        if (reapable.empty() || links_.liveBackgroundChild(*card.cliPid))
            continue;
        reaped.emplace_back(sessionId, std::move(reapable));
    }
    for (const auto& [sessionId, reapable] : reaped) {
        // The engine's side effects for these inputs are not carried out: only the ledger changes.
        store_.update({sessionId}, [&](const std::string&, SessionSnapshot& card) {
            for (const std::string& toolUseId : reapable)
                (void)links_.engine->apply(StatusInput::ledgerTaskDead(toolUseId), card);
        });
    }
}

// ---- Watched processes ----

void CleanupSweepChannel::sweepWatchedProcesses() {
    // Exits are handed on, and orphans signalled, only once every watch has been looked at.
    ProcessTracking& processes = *links_.processes;
    const auto findings = processes.checkMonitoredProcesses();
    for (const auto& [sessionId, process] : findings.exited)
        processes.handleProcessExit(sessionId, process);
    for (const auto& [sessionId, pid] : findings.orphans) {
        if (processes.signalOrphan(sessionId, pid) == ProcessTracking::OrphanSignal::withheld) {
            links_.chores->log(
                StateChores::stateCategory,
                std::string("orphan signal withheld from a Codex host or an unreadable process pid=") +
                    std::to_string(pid) + " session=" + sessionId);
            continue;
        }
        links_.chores->log(StateChores::stateCategory, std::string("terminating reparented orphan pid=") +
                                                           std::to_string(pid) + " session=" + sessionId);
        if (processes.orphanSweepMayRemoveCard(sessionId))
            store_.remove(sessionId, StatusRemovalReason::sessionEnded);
    }
}

// ---- Native-app turn ends ----

std::optional<TimePoint> CleanupSweepChannel::finishedTurnFromRecords(const std::string& sessionId,
                                                                      const SessionSnapshot& card) {
    if (card.source == "codex")
        return CodexRolloutReaders::latestFinishedTurnTimestamp(
            sessionId, card, [](std::int32_t pid) { return ProcessInfo::startTime(pid); });
    // Qoder and CodeBuddy say so in their transcripts' last lines; a missing or unreadable transcript says
    // nothing, and every other source's cards end by the silence rule.
    const bool qoder = card.source == "qoder" || card.source == "qoder-cli";
    if (!qoder && card.source != "codebuddy")
        return std::nullopt;
    const auto path = qoder ? FlatStoreSessionFinders::qoderTranscriptPath(sessionId, card.cwd)
                            : FlatStoreSessionFinders::codeBuddyTranscriptPath(sessionId, card.cwd);
    if (!path)
        return std::nullopt;
    const auto text = TranscriptReads::readTranscriptTail(*path, nativeAppTranscriptTail);
    if (!text)
        return std::nullopt;
    return qoder ? QoderCodeBuddyTranscripts::qoderLatestTerminalTurnTimestamp(*text)
                 : QoderCodeBuddyTranscripts::codeBuddyLatestTerminalTurnTimestamp(*text);
}

void CleanupSweepChannel::sweepNativeAppTurnEnds() {
    const TimePoint now = links_.clock();
    const auto gone = [this](const auto& entry) { return !store_.contains(entry.first); };
    if (std::ranges::any_of(turnEndMemo_, gone))
        std::erase_if(turnEndMemo_, gone);

    // Read in place; the records' readers touch no card, and the turns end after the walk.
    std::vector<std::string> ended;
    for (const auto& [at, sessionId] : store_.cardsOfKind(kinds_.nativeAppTurns)) {
        const SessionSnapshot& card = *store_.card(sessionId);
        if (!links_.watched(sessionId))
            continue;
        const Duration quiet = now - card.lastActivity;
        if (quiet < nativeAppTurnEndQuiet)
            continue;
        std::optional<TimePoint> finishedAt;
        const auto memo = turnEndMemo_.find(sessionId);
        if (memo != turnEndMemo_.end() && memo->second.lastActivity == card.lastActivity) {
            finishedAt = memo->second.finishedAt;
        } else {
            finishedAt = finishedTurnReader_(sessionId, card);
            turnEndMemo_.insert_or_assign(sessionId, TurnEndReading{card.lastActivity, finishedAt});
        }
        if ((finishedAt && *finishedAt >= card.lastActivity - nativeAppFinishedTolerance) ||
            quiet > nativeAppTurnEndSilence)
            ended.push_back(sessionId);
    }
    // The kind holds its cards in id order, so the ids are already ascending.
    for (const std::string& sessionId : ended)
        store_.statusInput(StatusInput::witnessSample({WitnessSample::PaneStatus::idle, true}), sessionId);
}

// ---- Removal by host application and by time ----

void CleanupSweepChannel::sweepRunningApplications(const std::set<std::string>& running) {
    std::vector<std::string> gone;
    for (const auto& [at, sessionId] : store_.cardsOfKind(kinds_.nativeAppHosts)) {
        const SessionSnapshot& card = *store_.card(sessionId);
        if (running.contains(*card.termBundleId))
            continue;
        if (card.holdsUnseenFailure() || card.exitSealed || SweepRules::isStandingStallTombstone(card))
            continue;
        // A host only guessed from the process stays while that process runs.
        if (card.codexAppBundleIsProcessGuess && card.cliPid && *card.cliPid >= 1 &&
            ProcessIdentity{*card.cliPid, card.cliStartTime}.isLive())
            continue;
        if (isLocalCodexTerminal(sessionId) || links_.holdsProtectedAsks(sessionId))
            continue;
        gone.push_back(sessionId);
    }
    for (const std::string& sessionId : gone)
        store_.remove(sessionId, StatusRemovalReason::sessionDied);
}

void CleanupSweepChannel::sweepClosedCodexTerminals() {
    const auto exists = [this](const std::string& ttyPath) {
        if (links_.terminalExists)
            return links_.terminalExists(ttyPath);
        struct stat status {};
        return ::stat(ttyPath.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
    };
    std::vector<std::pair<std::string, std::string>> gone;
    for (const auto& [at, sessionId] : store_.cardsOfKind(kinds_.codexPseudoTerminals)) {
        const SessionSnapshot& card = *store_.card(sessionId);
        if (exists(*card.ttyPath) || links_.trials->onTrial(sessionId) ||
            links_.holdsProtectedAsks(sessionId))
            continue;
        gone.emplace_back(sessionId, *card.ttyPath);
    }
    for (const auto& [sessionId, ttyPath] : gone) {
        links_.chores->log(StateChores::stateCategory,
                           std::string("terminal closed, removed Codex session=") + sessionId +
                               " tty=" + ttyPath);
        store_.remove(sessionId, StatusRemovalReason::sessionDied);
    }
    sweepEndedCodexDaemonTerminals();
}

void CleanupSweepChannel::sweepEndedCodexDaemonTerminals() {
    const auto forgotten = [this](const auto& entry) {
        const SessionSnapshot* card = store_.card(entry.first);
        return card == nullptr || !CodexTerminalRule::isDaemonHostedCard(*card, entry.first);
    };
    if (std::ranges::any_of(daemonTerminals_, forgotten))
        std::erase_if(daemonTerminals_, forgotten);
    const auto isLive = [this](const ProcessIdentity& process) {
        return links_.isLive ? links_.isLive(process) : process.isLive();
    };
    std::vector<std::pair<std::string, std::int32_t>> gone;
    // Cards that do not yet name the terminal program of the terminal Codex showing them.
    std::vector<std::pair<std::string, DaemonTerminal*>> unlabelled;
    // Every search of one pass reads the process table once.
    std::optional<ProcessTable::BoundReader> oneReading;
    for (const auto& [at, sessionId] : store_.cardsOfKind(kinds_.codexDaemonThreads)) {
        const SessionSnapshot& card = *store_.card(sessionId);
        const auto known = daemonTerminals_.find(sessionId);
        if (known == daemonTerminals_.end()) {
            // Looked for on every pass until found: the thread may be shown only later, or after a resume.
            if (!links_.codexDaemonTerminal)
                continue;
            if (!oneReading)
                oneReading.emplace(ProcessTableReader::system().readingEachProcessOnce());
            if (auto found =
                    links_.codexDaemonTerminal(card.displaySessionId(sessionId), card.cwd.value_or(""))) {
                DaemonTerminal& terminal =
                    daemonTerminals_.emplace(sessionId, DaemonTerminal{*found, {}}).first->second;
                if (!card.termApp)
                    unlabelled.emplace_back(sessionId, &terminal);
            }
            continue;
        }
        if (isLive(known->second.process)) {
            // Each hook of the daemon's forgets the card's terminal facts: the label is given again.
            if (!card.termApp)
                unlabelled.emplace_back(sessionId, &known->second);
            continue;
        }
        if (links_.trials->onTrial(sessionId) || links_.holdsProtectedAsks(sessionId))
            continue;
        gone.emplace_back(sessionId, known->second.process.pid);
    }
    labelCodexDaemonThreads(unlabelled);
    for (const auto& [sessionId, pid] : gone) {
        daemonTerminals_.erase(sessionId);
        store_.remove(sessionId, StatusRemovalReason::sessionDied);
        // As a terminal card whose terminal went: gone, or kept as done when its work was finished.
        const SessionSnapshot* kept = store_.card(sessionId);
        links_.chores->log(StateChores::stateCategory, std::string("🧹 terminal Codex ended, ") +
                                                           (kept == nullptr    ? "removed"
                                                            : kept->exitSealed ? "kept as done"
                                                                               : "kept") +
                                                           " daemon thread session=" + sessionId +
                                                           " pid=" + std::to_string(pid));
    }
}

void CleanupSweepChannel::labelCodexDaemonThreads(
    const std::vector<std::pair<std::string, DaemonTerminal*>>& unlabelled) {
    bool labelled = false;
    for (const auto& [sessionId, terminal] : unlabelled) {
        // The terminal program the jump reads off the same process: the daemon's own environment is that of
        // whichever terminal started it first. Only the name is kept; the card keeps no terminal identity.
        if (!terminal->program) {
            const auto environment = ProcessInfo::environment(terminal->process.pid);
            if (!environment)
                continue;
            const auto program = environment->find("TERM_PROGRAM");
            terminal->program = program == environment->end() ? std::string() : program->second;
        }
        if (terminal->program->empty())
            continue;
        store_.update({sessionId}, [&](const std::string&, SessionSnapshot& card) {
            if (!card.termApp)
                card.termApp = *terminal->program;
        });
        labelled = true;
    }
    // The label is part of the saved card: no hook may come to save it.
    if (labelled)
        links_.chores->scheduleSave();
}

void CleanupSweepChannel::sweepIdleTimeout(std::optional<RowsBySession>& rows) {
    const long long timeout = setting("sessionTimeout");
    const TimePoint now = links_.clock();
    // No card idle for less than the shorter of the two limits is due: the cards come oldest activity first,
    // so the walk ends at the first such one.
    const long long soonest =
        timeout >= 1 ? std::min<long long>(timeout, unwatchedIdleFloorMinutes) : unwatchedIdleFloorMinutes;
    // Judged in place, removed after the walk: a removal must not run under it.
    std::vector<std::string> due;
    for (const auto& [lastActivity, sessionId] : store_.cardsOfKind(kinds_.idleByActivity)) {
        const long long idleMinutes =
            std::chrono::duration_cast<std::chrono::minutes>(now - lastActivity).count();
        if (idleMinutes < soonest)
            break;
        const SessionSnapshot& card = *store_.card(sessionId);
        // The watch and the Codex rule are asked only of a card idle long enough for them to matter.
        if ((timeout >= 1 && idleMinutes >= timeout) ||
            (idleMinutes >= unwatchedIdleFloorMinutes &&
             !CodexTerminalRule::isLocalCodexTerminalCard(card, sessionId) && !links_.watched(sessionId)))
            due.push_back(sessionId);
    }
    // Removed in id order, as a walk over every card would have found them.
    std::ranges::sort(due);
    for (const std::string& sessionId : due) {
        const SessionSnapshot* card = store_.card(sessionId);
        if (card == nullptr)
            continue;
        const long long idleMinutes =
            std::chrono::duration_cast<std::chrono::minutes>(now - card->lastActivity).count();
        if (isLocalCodexTerminal(sessionId)) {
            if (links_.trials->onTrial(sessionId))
                continue;
            if (!rows)
                rows = links_.herdr->rosterRowsBySession();
            if (links_.trials->provenLive(sessionId, rows, links_.clock()))
                continue;
        }
        links_.chores->log(StateChores::stateCategory,
                           std::string("idle sweep removed session=") + sessionId + " idle=" +
                               std::to_string(idleMinutes) + "m timeout=" + std::to_string(timeout) + "m");
        store_.remove(sessionId, StatusRemovalReason::sessionEnded);
    }
}

void CleanupSweepChannel::sweepArchiveRetention() {
    // Beyond a million hours (over a century) the cut-off would leave the clock's range: kept for ever too.
    const long long hours = setting("archiveRetentionHours");
    if (hours < 1 || hours > 1'000'000)
        return;
    const TimePoint cutoff = links_.clock() - std::chrono::hours(hours);
    std::vector<std::string> expired;
    for (const auto& [archivedAt, sessionId] : store_.cardsOfKind(kinds_.archivedByAge)) {
        if (archivedAt >= cutoff)
            break;
        expired.push_back(sessionId);
    }
    // Removed in id order, as a walk over every card would have found them.
    std::ranges::sort(expired);
    for (const std::string& sessionId : expired) {
        links_.chores->log(StateChores::stateCategory,
                           std::string("retention swept archived session=") + sessionId);
        store_.remove(sessionId, StatusRemovalReason::archiveExpired);
    }
}

} // namespace vidav
