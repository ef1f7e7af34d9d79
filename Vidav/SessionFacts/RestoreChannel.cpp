#include "Vidav/SessionFacts/RestoreChannel.h"

#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Discovery/CodexProcessGuesses.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusEngine.h"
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
    if (apart > RestoreChannel::startTolerance)
        return std::nullopt;
    return now;
}

void addRestoredLine(SessionSnapshot& card, const std::string& text, bool isUser) {
    card.addRecentMessage(ChatMessage(isUser, text), SessionSnapshot::recentMessageWindow);
}

} // namespace

RestoreChannel::RestoreChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

void RestoreChannel::setReaders(EvidenceReader evidence, DaemonThreadsReader daemonThreads) {
    evidence_ = std::move(evidence);
    daemonThreads_ = std::move(daemonThreads);
}

CodexLiveThreadEvidence RestoreChannel::readEvidence() const {
    return evidence_ ? evidence_() : links_.scanEvidence();
}

RestoreChannel::CodexVerdict
RestoreChannel::codexVerdict(const PersistedSession& record,
                             const std::function<const CodexLiveThreadEvidence&()>& evidence) const {
    if (SessionSnapshot::normalizedSupportedSource(record.source) != "codex")
        return CodexVerdict::none;
    SessionSnapshot probe(links_.clock(), links_.clock);
    probe.source = "codex";
    probe.termBundleId = record.termBundleId;
    if (!CodexTerminalRule::isLocalCodexTerminalCard(probe, record.sessionId))
        return CodexVerdict::none;
    const std::string thread = record.providerSessionId.value_or(record.sessionId);
    const CodexLiveThreadEvidence& live = evidence();
    if (live.provesLive(thread))
        return CodexVerdict::live;
    if (live.warrantsTrial(thread))
        return CodexVerdict::trial;
    return CodexVerdict::none;
}

void RestoreChannel::applyArchivedAppTitle(const PersistedSession& record, SessionSnapshot& card) const {
    if (!card.archived || !record.archivedAppTitle ||
        (card.source != "claudechat" && card.source != "virare"))
        return;
    if (!links_.integrationEnabled(card.source))
        return;
    auto title = ClaudechatState::sanitizedTitle(*record.archivedAppTitle);
    if (!title)
        return;
    if (card.source == "claudechat")
        card.claudechatTitle = std::move(title);
    else
        card.virareTitle = std::move(title);
}

void RestoreChannel::applyPersistedAccount(const PersistedSession& record, SessionSnapshot& card) {
    card.claudeStore = record.claudeStore;
    card.accountFirst =
        record.accountFirst ? std::optional(record.accountFirst->observation()) : std::nullopt;
    card.accountLatest =
        record.accountLatest ? std::optional(record.accountLatest->observation()) : std::nullopt;
    card.accountSignedOut = record.accountSignedOut.value_or(false);
}

void RestoreChannel::applyPersistedFailure(const PersistedSession& record, SessionSnapshot& card,
                                           TimePoint now) {
    if (!record.failureReason)
        return;
    card.failure = FailureInfo{*record.failureReason, record.failureRecoveryHint,
                               record.failureOccurredAt.value_or(record.lastActivity)};
    card.failureAcknowledged = false;
    // The process check has run: without a process the failure is all that is left of the session.
    card.isTombstone = !card.cliPid.has_value();
    card.setStatus(AgentActivity::needsInput, now);
}

std::optional<SessionSnapshot> RestoreChannel::restoredCard(const PersistedSession& record,
                                                            CodexVerdict verdict, TimePoint now) const {
    const auto process = restoredProcess(record);
    const auto source = SessionSnapshot::normalizedSupportedSource(record.source);
    if (!source)
        return std::nullopt;

    SessionSnapshot card = record.restoredCard(links_.clock);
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
    applyArchivedAppTitle(record, card);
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
        (void)links_.engine->apply(StatusInput::limitStallDetected(*record.limitStall, false), card);
    if (record.serverWait)
        (void)links_.engine->apply(StatusInput::serverWaitDetected(*record.serverWait, false), card);

    // An idle card with nothing to show and nothing tying it to a process is a husk.
    const bool cursorWithClosedChildren =
        (card.source == "cursor" || card.source == "cursor-cli") && !card.closedSubagentIds.empty();
    if (!card.cliPid && card.status == AgentActivity::idle && !card.lastUserPrompt && !card.parked &&
        !card.manuallyDone && !card.limitStall && !card.archived && verdict == CodexVerdict::none &&
        !cursorWithClosedChildren)
        return std::nullopt;
    return card;
}

void RestoreChannel::restore(const std::vector<PersistedSession>& persisted) {
    const TimePoint now = links_.clock();
    const TimePoint cutoff = now - recency;

    // Both readers walk the process table: each is asked at most once, and only for a record that needs it.
    std::optional<CodexLiveThreadEvidence> evidence;
    const std::function<const CodexLiveThreadEvidence&()> liveEvidence =
        [&]() -> const CodexLiveThreadEvidence& {
        if (!evidence)
            evidence = readEvidence();
        return *evidence;
    };
    std::optional<std::set<std::string>> daemonThreads;
    const auto daemonHeld = [&](const std::string& thread) {
        if (!daemonThreads)
            daemonThreads = daemonThreads_ ? daemonThreads_() : links_.scanDaemonThreads();
        return daemonThreads->contains(thread);
    };

    for (const PersistedSession& record : persisted) {
        const bool sticky = restoreIsSticky(record);
        const bool kept = sticky || record.limitStall || record.archived.value_or(false);
        const bool recent = record.lastActivity > cutoff;
        CodexVerdict verdict = CodexVerdict::none;
        if (!recent && !kept) {
            verdict = codexVerdict(record, liveEvidence);
            if (verdict == CodexVerdict::none)
                continue;
        } else if (!record.lastUserPrompt && !kept) {
            verdict = codexVerdict(record, liveEvidence);
        }
        const std::string& key = record.sessionId;
        // A hook's card, or an earlier record of the same id, stays.
        if (store_.contains(key))
            continue;
        auto restored = restoredCard(record, verdict, now);
        if (!restored)
            continue;
        SessionSnapshot& card = *restored;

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

        store_.upsert(key, card, [](SessionSnapshot&) {});
        if (verdict == CodexVerdict::trial)
            trials_->startTrial(key, now);

        // Queued for the same reason as the title below: the tail read of up to 4 MiB per transcript would
        // otherwise run on the main thread before the panel's first frame.
        links_.returning->queue(key);
        if (record.promptDrafts && !record.promptDrafts->empty())
            links_.restoreDrafts(key, *record.promptDrafts);
        // Queued rather than read here: the launch restores every saved card before the panel maps, and
        // two 64 KiB windows of each Claude transcript on the main thread would hold the map back by as much
        // as the restored cards are many. The title lands a moment later through the same generation check.
        links_.titles->refresh(key, std::nullopt, false);
        links_.git->maybeRefresh(key, std::nullopt, "SessionStart");
        links_.accounts->maybeResolveAccount(key);
        links_.processes->tryMonitorSession(key);
    }

    reconcileCodexAppCards();
    // The file is not cleared first: the save armed below replaces it in one step, so a crash in between
    // loses nothing.
    for (SubsessionPass* pass : links_.passes)
        (void)pass->runSubsessionPass();

    if (!links_.focus->activeSessionId() && !store_.cards().empty()) {
        std::optional<std::string> focus;
        for (const auto& [key, card] : store_.cards())
            if (card.status != AgentActivity::idle) {
                focus = key;
                break;
            }
        // The map is ordered by key: its first entry is the smallest.
        links_.focus->setActiveSessionId(focus.value_or(store_.cards().begin()->first));
    }
    links_.chores->refreshDerivedState(links_.clock());
    // The file is written again from the survivors once the launch is over, not on its way to the panel's
    // first frame: until then the previous file stands whole, and a quit in between writes it at once.
    links_.chores->scheduleSave();
}

void RestoreChannel::reconcileCodexAppCards() {
    std::vector<std::string> keys;
    for (const auto& entry : store_.cards())
        keys.push_back(entry.first);
    const std::string_view prefix = StatusDriverRouting::codexAppSessionPrefix;
    for (const std::string& key : keys) {
        if (!key.starts_with(prefix))
            continue;
        const std::string thread = key.substr(prefix.size());
        if (thread.empty())
            continue;
        const SessionSnapshot* app = store_.card(key);
        const SessionSnapshot* row = store_.card(thread);
        if (app == nullptr || row == nullptr)
            continue;
        const SessionSnapshot appCard = *app;
        const SessionSnapshot threadCard = *row;
        if (SessionSnapshot::normalizedSupportedSource(threadCard.source) != "codex")
            continue;
        const auto fill = [&](const CardStore::Mutation& change) {
            store_.update({thread}, [&](const std::string&, SessionSnapshot& card) { change(card); });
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
        links_.handOnFailure(key, thread);
        if (appCard.limitStall) {
            const SessionSnapshot* now = store_.card(thread);
            if (now != nullptr && !now->limitStall) {
                SessionSnapshot copy = *now;
                (void)links_.engine->apply(StatusInput::limitStallDetected(*appCard.limitStall, false), copy);
                fill([&](SessionSnapshot& card) { card = std::move(copy); });
            }
        }
        links_.marks->carryUserMarks(appCard, thread);
        store_.remove(key, StatusRemovalReason::cardWithdrawn);
        links_.transcripts->attachIfNeeded(thread);
    }
}

} // namespace vidav
