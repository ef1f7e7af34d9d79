// The previous run's cards at start-up: which saved records come back, each tied to its process only while
// that process is still the same one, Codex terminal cards judged by what the running Codex processes hold,
// a Codex thread saved twice folded into one card, and the sessions file rewritten to what survived.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Discovery/CodexSessionFinder.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Discovery/CodexProcessGuesses.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <utility>

namespace vidav {
namespace {

/// A mark of the user's, or a failure to show: the record comes back however old it is.
bool restoreIsSticky(const PersistedSession& record) {
    return record.failureReason || record.parked.value_or(false) || record.manualRestPhase ||
           record.manuallyDone.value_or(false);
}

/// The saved process when it is still the one that was saved: alive, no zombie, and (when a start was
/// saved) started within the tolerance of it. Its start as this run reads it, so that later checks of the
/// identity, which compare exactly, hold.
std::optional<ProcessIdentity> restoredProcess(const PersistedSession& record) {
    if (!record.cliPid || *record.cliPid < 1)
        return std::nullopt;
    const auto now = ProcessIdentity::current(*record.cliPid);
    if (!now)
        return std::nullopt;
    if (!record.cliStartTime)
        return ProcessIdentity{*record.cliPid, std::nullopt};
    if (!now->startedAt)
        return std::nullopt;
    const Duration apart = *now->startedAt > *record.cliStartTime ? *now->startedAt - *record.cliStartTime
                                                                  : *record.cliStartTime - *now->startedAt;
    if (apart > AppState::restoreStartTolerance)
        return std::nullopt;
    return now;
}

void addRestoredLine(SessionSnapshot& card, const std::string& text, bool isUser) {
    card.addRecentMessage(ChatMessage(isUser, text), SessionSnapshot::recentMessageWindow);
}

} // namespace

void AppState::setCodexRestoreReaders(CodexLiveThreadEvidenceReader evidence,
                                      CodexDaemonThreadsReader daemonThreads) {
    codexLiveThreadEvidenceReader_ = evidence ? std::move(evidence) : liveCodexThreadEvidence;
    codexDaemonThreadsForRestore_ = std::move(daemonThreads);
}

AppState::CodexRestoreVerdict
AppState::codexRestoreVerdict(const PersistedSession& record,
                              const std::function<const CodexLiveThreadEvidence&()>& evidence) {
    if (SessionSnapshot::normalizedSupportedSource(record.source) != "codex")
        return CodexRestoreVerdict::none;
    SessionSnapshot probe(clock_(), clock_);
    probe.source = "codex";
    probe.termBundleId = record.termBundleId;
    if (!CodexTerminalRule::isLocalCodexTerminalCard(probe, record.sessionId))
        return CodexRestoreVerdict::none;
    const std::string thread = record.providerSessionId.value_or(record.sessionId);
    const CodexLiveThreadEvidence& live = evidence();
    if (live.provesLive(thread))
        return CodexRestoreVerdict::live;
    if (live.warrantsTrial(thread))
        return CodexRestoreVerdict::trial;
    return CodexRestoreVerdict::none;
}

void AppState::applyPersistedArchivedAppTitle(const PersistedSession& record, SessionSnapshot& card,
                                              const SettingsBackend& settings) {
    if (!card.archived || !record.archivedAppTitle ||
        (card.source != "claudechat" && card.source != "virare"))
        return;
    if (!ConfigInstaller::isEnabled(card.source, settings, nullptr))
        return;
    auto title = ClaudechatState::sanitizedTitle(*record.archivedAppTitle);
    if (!title)
        return;
    if (card.source == "claudechat")
        card.claudechatTitle = std::move(title);
    else
        card.virareTitle = std::move(title);
}

void AppState::applyPersistedAccount(const PersistedSession& record, SessionSnapshot& card) {
    card.claudeStore = record.claudeStore;
    card.accountFirst =
        record.accountFirst ? std::optional(record.accountFirst->observation()) : std::nullopt;
    card.accountLatest =
        record.accountLatest ? std::optional(record.accountLatest->observation()) : std::nullopt;
    card.accountSignedOut = record.accountSignedOut.value_or(false);
}

void AppState::applyPersistedFailure(const PersistedSession& record, SessionSnapshot& card, TimePoint now) {
    if (!record.failureReason)
        return;
    card.failure = FailureInfo{*record.failureReason, record.failureRecoveryHint,
                               record.failureOccurredAt.value_or(record.lastActivity)};
    card.failureAcknowledged = false;
    // The process check has run: without a process the failure is all that is left of the session.
    card.isTombstone = !card.cliPid.has_value();
    card.setStatus(AgentActivity::needsInput, now);
}

void AppState::restoreSessions(const std::vector<PersistedSession>& persisted) {
    const TimePoint now = clock_();
    const TimePoint cutoff = now - restoreRecency;

    // Both readers walk the process table: each is asked at most once, and only for a record that needs it.
    std::optional<CodexLiveThreadEvidence> evidence;
    const std::function<const CodexLiveThreadEvidence&()> liveEvidence =
        [&]() -> const CodexLiveThreadEvidence& {
        if (!evidence)
            evidence = codexLiveThreadEvidenceReader_();
        return *evidence;
    };
    std::optional<std::set<std::string>> daemonThreads;
    const auto daemonHeld = [&](const std::string& thread) {
        if (!daemonThreads)
            daemonThreads = codexDaemonThreadsForRestore_ ? codexDaemonThreadsForRestore_()
                                                          : CodexSessionFinder::liveDaemonThreadIds();
        return daemonThreads->contains(thread);
    };

    for (const PersistedSession& record : persisted) {
        const bool sticky = restoreIsSticky(record);
        const bool kept = sticky || record.limitStall || record.archived.value_or(false);
        const bool recent = record.lastActivity > cutoff;
        CodexRestoreVerdict verdict = CodexRestoreVerdict::none;
        if (!recent && !kept) {
            verdict = codexRestoreVerdict(record, liveEvidence);
            if (verdict == CodexRestoreVerdict::none)
                continue;
        } else if (!record.lastUserPrompt && !kept) {
            verdict = codexRestoreVerdict(record, liveEvidence);
        }
        const std::string& key = record.sessionId;
        // A hook's card, or an earlier record of the same id, stays.
        if (sessions_.contains(key))
            continue;
        const auto process = restoredProcess(record);
        const auto source = SessionSnapshot::normalizedSupportedSource(record.source);
        if (!source)
            continue;

        SessionSnapshot card = record.restoredCard(clock_);
        card.source = *source;
        card.recentMessages.clear();
        if (record.lastUserPrompt)
            addRestoredLine(card, *record.lastUserPrompt, true);
        if (record.lastAssistantMessage)
            addRestoredLine(card, *record.lastAssistantMessage, false);
        card.capturedEnvironment = record.capturedEnvironment
                                       ? CapturedEnvironment::filter(*record.capturedEnvironment)
                                       : EnvironmentVariables{};
        card.inheritedEnvironment = record.inheritedEnvironment
                                        ? CapturedEnvironment::filter(*record.inheritedEnvironment)
                                        : EnvironmentVariables{};
        card.inheritedEnvironmentIsProcessGuess =
            !card.inheritedEnvironment.empty() || record.inheritedEnvironmentIsProcessGuess.value_or(false);
        card.enteredBucketAt = record.lastActivity;
        if (!card.archived)
            card.archivedAt.reset();
        card.claudechatTitle.reset();
        card.virareTitle.reset();
        applyPersistedArchivedAppTitle(record, card, settings_);
        applyPersistedAccount(record, card);
        card.cliPid = process ? std::optional(process->pid) : std::nullopt;
        card.cliStartTime = process ? process->startedAt : std::nullopt;
        (void)CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(card);
        (void)CodexProcessGuesses::stampInheritedEnvironmentFromAncestors(card);
        card.failure.reset();
        applyPersistedFailure(record, card, now);
        card.limitStall.reset();
        card.serverWait.reset();
        if (record.limitStall)
            (void)statusEngine_.apply(StatusInput::limitStallDetected(*record.limitStall, false), card);
        if (record.serverWait)
            (void)statusEngine_.apply(StatusInput::serverWaitDetected(*record.serverWait, false), card);

        // An idle card with nothing to show and nothing tying it to a process is a husk.
        const bool cursorWithClosedChildren =
            (card.source == "cursor" || card.source == "cursor-cli") && !card.closedSubagentIds.empty();
        if (!card.cliPid && card.status == AgentActivity::idle && !card.lastUserPrompt && !card.parked &&
            !card.manuallyDone && !card.limitStall && !card.archived &&
            verdict == CodexRestoreVerdict::none && !cursorWithClosedChildren)
            continue;

        const std::string thread = card.providerSessionId.value_or(key);
        card.codexDaemonHosted = record.codexDaemonHosted;
        if (!card.codexDaemonHosted) {
            if (CodexTerminalRule::isLocalCodexTerminalCard(card, key) && daemonHeld(thread)) {
                card.forgetTerminalIdentity();
                card.codexDaemonHosted = true;
            }
        } else if (*card.codexDaemonHosted && CodexTerminalRule::isLocalCodexTerminalCard(card, key)) {
            card.forgetTerminalIdentity();
        }
        // A terminal Codex card's process is looked for again: the pid a terminal reported is its shell's.
        if (CodexTerminalRule::isLocalCodexTerminalCard(card, key)) {
            card.cliPid.reset();
            card.cliStartTime.reset();
        }

        updateSessions([&](SessionMap& cards) { cards.insert_or_assign(key, std::move(card)); });
        if (verdict == CodexRestoreVerdict::trial)
            setCodexTentativeRestore(key, now);

        // Queued for the same reason as the title below: the tail read of up to 4 MiB per transcript would
        // otherwise run on the main thread before the panel's first frame.
        queueReturningEvidence(key);
        if (record.promptDrafts && !record.promptDrafts->empty())
            promptDrafts_.restore(key, *record.promptDrafts);
        // Queued rather than read here: the launch restores every saved card before the panel maps, and
        // two 64 KiB windows of each Claude transcript on the main thread would hold the map back by as much
        // as the restored cards are many. The title lands a moment later through the same generation check.
        refreshProviderTitle(key, std::nullopt, false);
        maybeRefreshGitBranch(key, std::nullopt, "SessionStart");
        services_.usage->maybeResolveAccount(key);
        services_.processes->tryMonitorSession(key);
    }

    reconcileRestoredCodexAppCards();
    // The file is not cleared first: the save armed below replaces it in one step, so a crash in between
    // loses nothing.
    (void)applyCodexSubsessionModeToKnownSessions();
    (void)reconcileSeparatedCodexSubagentRows();
    (void)applyCursorSubsessionModeToKnownSessions();

    if (!activeSessionId_ && !sessions_.empty()) {
        std::optional<std::string> focus;
        for (const auto& [key, card] : sessions_)
            if (card.status != AgentActivity::idle) {
                focus = key;
                break;
            }
        // The map is ordered by key: its first entry is the smallest.
        setActiveSessionId(focus.value_or(sessions_.begin()->first));
    }
    refreshDerivedState(clock_());
    // The file is written again from the survivors once the launch is over, not on its way to the panel's
    // first frame: until then the previous file stands whole, and a quit in between writes it at once.
    scheduleSave();
}

void AppState::reconcileRestoredCodexAppCards() {
    std::vector<std::string> keys;
    for (const auto& entry : sessions_)
        keys.push_back(entry.first);
    const std::string_view prefix = StatusDriverRouting::codexAppSessionPrefix;
    for (const std::string& key : keys) {
        if (!key.starts_with(prefix))
            continue;
        const std::string thread = key.substr(prefix.size());
        if (thread.empty())
            continue;
        const auto app = sessions_.find(key);
        const auto row = sessions_.find(thread);
        if (app == sessions_.end() || row == sessions_.end())
            continue;
        const SessionSnapshot appCard = app->second;
        const SessionSnapshot threadCard = row->second;
        if (SessionSnapshot::normalizedSupportedSource(threadCard.source) != "codex")
            continue;
        const auto fill = [&](const std::function<void(SessionSnapshot&)>& change) {
            updateSessions([&](SessionMap& cards) { change(cards.at(thread)); });
        };
        if (!threadCard.sessionTitle && appCard.sessionTitle)
            fill([&](SessionSnapshot& card) {
                card.sessionTitle = appCard.sessionTitle;
                card.sessionTitleSource = appCard.sessionTitleSource;
            });
        if (!threadCard.cwd && appCard.cwd)
            fill([&](SessionSnapshot& card) { card.cwd = appCard.cwd; });
        if (!threadCard.transcriptPath && appCard.transcriptPath)
            fill([&](SessionSnapshot& card) { card.transcriptPath = appCard.transcriptPath; });
        if (!threadCard.termBundleId && appCard.termBundleId)
            fill([&](SessionSnapshot& card) {
                card.termBundleId = appCard.termBundleId;
                card.codexAppBundleIsProcessGuess = appCard.codexAppBundleIsProcessGuess;
            });
        if (!threadCard.providerSessionId)
            fill([&](SessionSnapshot& card) { card.providerSessionId = thread; });
        transferUnseenFailure(key, thread);
        if (appCard.limitStall) {
            SessionSnapshot copy = sessions_.at(thread);
            if (!copy.limitStall) {
                (void)statusEngine_.apply(StatusInput::limitStallDetected(*appCard.limitStall, false), copy);
                updateSessions([&](SessionMap& cards) { cards.insert_or_assign(thread, std::move(copy)); });
            }
        }
        carryUserMarks(appCard, thread);
        removeSession(key, StatusRemovalReason::cardWithdrawn);
        attachTranscriptTailerIfNeeded(thread);
    }
}

} // namespace vidav
