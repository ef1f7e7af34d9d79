// What the status driver asks of its host: the state it changes, the effects it hands back and the hooks it
// calls around each event.
#include "Vidav/AppState/AppStateDriverHost.h"
#include "Vidav/AccountUsage/AccountTagChannel.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/Codex/CodexExecChildChannel.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"
#include "Vidav/Transcripts/CursorYoloMode.h"
#include "Vidav/Transcripts/TranscriptChannel.h"
#include "Vidav/Visibility/ReturningChannel.h"

#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <cstddef>
#include <filesystem>
#include <type_traits>

namespace vidav {

namespace {

std::optional<std::string> rawString(const HookEvent& event, const char* key) {
    const auto found = event.rawJSON.find(key);
    if (found == event.rawJSON.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::string lastPathComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string_view categoryText(StatusDriverLogCategory category) {
    switch (category) {
    case StatusDriverLogCategory::permissionDeny:
        return "PermissionDeny";
    case StatusDriverLogCategory::appState:
    case StatusDriverLogCategory::cardActions:
        return "AppState";
    }
    return "AppState";
}

} // namespace

const SessionMap& AppStateDriverHost::storedSessions() const {
    return state_.sessions_;
}

std::vector<std::string> AppStateDriverHost::tickCandidates() const {
    std::vector<std::string> keys;
    for (const auto& [at, key] : state_.cardStore().cardsOfKind(state_.tickCandidateKind_))
        keys.push_back(key);
    return keys;
}

SessionMap& AppStateDriverHost::sessions() {
    state_.notify(AppStateField::sessions);
    return state_.sessions_;
}

std::vector<PermissionRequest>& AppStateDriverHost::permissionQueue() {
    state_.notify(AppStateField::permissionQueue);
    return state_.permissionQueue_;
}

std::vector<QuestionRequest>& AppStateDriverHost::questionQueue() {
    state_.notify(AppStateField::questionQueue);
    return state_.questionQueue_;
}

std::map<std::string, PreToolUseRecord>& AppStateDriverHost::pendingToolUses() {
    return state_.pendingToolUses_;
}

const StatusEngine& AppStateDriverHost::statusEngine() {
    return state_.statusEngine_;
}

int AppStateDriverHost::maxToolHistory() {
    return static_cast<int>(state_.settings_.integer("maxToolHistory").value_or(20));
}

void AppStateDriverHost::executeEffect(const SideEffect& effect, const std::string& sessionId) {
    std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, SideEffect::PlaySound>) {
                // Sounds of our own names are played by the code that raises them.
                if (payload.eventName.starts_with("Vidav."))
                    return;
                if (payload.eventName != "PermissionRequest" && state_.isHidden(sessionId))
                    return;
                state_.services_.sounds->handleEvent(payload.eventName);
            } else if constexpr (std::is_same_v<Payload, SideEffect::TryMonitorSession>) {
                state_.services_.processes->tryMonitorSession(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::StopMonitor>) {
                state_.services_.processes->stopMonitor(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::RemoveSession>) {
                endAtSessionEnd(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::EnqueueCompletion>) {
                if (!state_.isHidden(payload.sessionId))
                    state_.completions_->enqueueCompletion(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::SetActiveSession>) {
                if (payload.sessionId && state_.isHidden(*payload.sessionId))
                    return;
                if (state_.mayOpenSurface(state_.surface_))
                    state_.setActiveSessionId(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::SniffTranscriptTail>) {
                sniffTranscriptTailForFailure(payload.sessionId);
            }
        },
        effect.value);
}

void AppStateDriverHost::endAtSessionEnd(const std::string& sessionId) {
    const auto before = state_.sessions_.find(sessionId);
    const auto& came = state_.cardBeforeEvent_;
    if (before == state_.sessions_.end() || !came || came->key != sessionId) {
        removeSession(sessionId, StatusRemovalReason::sessionDied);
        return;
    }
    const bool daemonThread = CodexTerminalRule::isDaemonHostedCard(before->second, sessionId);
    const bool wasDone = came->done;
    removeSession(sessionId, StatusRemovalReason::sessionDied);
    // Said as the sweep says its endings: the card gone, kept as done, or kept as a tombstone.
    const auto kept = state_.sessions_.find(sessionId);
    // A daemon's hook forgets the terminal facts it carries, which are the daemon's; the label the sweep read
    // off the terminal Codex is not given again once that Codex quit, so a Done card that stays keeps it.
    if (daemonThread && kept != state_.sessions_.end() && kept->second.exitSealed && !kept->second.termApp)
        kept->second.termApp = came->termApp;
    const std::string outcome = kept == state_.sessions_.end() ? wasDone ? "removed done" : "removed"
                                : kept->second.exitSealed      ? "kept as done"
                                                               : "kept";
    state_.log(StateChores::stateCategory, "🔚 SessionEnd ended, " + outcome +
                                               (daemonThread ? " daemon thread" : "") +
                                               " session=" + sessionId);
}

void AppStateDriverHost::driverPromptEnded(const std::string& promptId) {
    state_.promptDrafts_.discard(promptId);
    if (state_.engagedPromptId_ == promptId)
        state_.setEngagedPromptId(std::nullopt);
    state_.dismissedQuestionPromptIds_.erase(promptId);
    state_.notify(AppStateField::dismissedQuestionPromptIds);
}

std::optional<TailErrorRecord> AppStateDriverHost::transcriptTailError(const std::string& transcriptPath) {
    return TranscriptFeed::tailError(transcriptPath, AppState::failureSniffBytes);
}

std::optional<HookEvent> AppStateDriverHost::hostAdoptedEvent(const HookEvent& event) {
    if (auto adopted = state_.claude_->children().parkedJobFoldedEvent(event))
        return adopted;
    if (auto adopted = state_.claude_->carriers().adoptedEvent(event))
        return adopted;
    if (auto adopted = state_.claude_->children().foldedEvent(event))
        return adopted;
    return state_.codexExecChildren_->foldedEvent(event);
}

bool AppStateDriverHost::codexRolloutIsInternal(const std::string& rolloutPath) {
    return state_.services_.codex->rolloutIsInternal(rolloutPath);
}

bool AppStateDriverHost::isPromptEngaged(const std::string& promptId) {
    if (state_.engagedPromptId_ == promptId)
        return true;
    const auto draft = state_.promptDrafts_.draft(promptId);
    return draft && !draft->isEmpty();
}

std::optional<std::string> AppStateDriverHost::completedGitProbeCwd(const std::string& sessionId) {
    return state_.gitFacts_->completedCwd(sessionId);
}

bool AppStateDriverHost::canPersistCodexAlwaysAllowRule(const HookEvent& event) {
    return state_.services_.codex->canPersistAlwaysAllowRule(event);
}

void AppStateDriverHost::persistCodexAlwaysAllowRule(const HookEvent& event, std::function<void(bool)> done) {
    // The result may come back after the state is gone.
    state_.services_.codex->persistAlwaysAllowRule(
        event, [alive = std::weak_ptr<bool>(state_.alive_), done = std::move(done)](bool stored) {
            if (!alive.expired())
                done(stored);
        });
}

void AppStateDriverHost::answerPermission(const PermissionRequest& request, std::string_view reply) {
    (void)request.continuation().resume(std::string(reply));
}

void AppStateDriverHost::answerQuestion(const QuestionRequest& question, std::string_view reply) {
    if (const ReplyChannel* channel = question.hookChannel())
        (void)channel->resume(std::string(reply));
}

void AppStateDriverHost::abandonQuestion(const QuestionRequest& question, const std::string& sessionId,
                                         const std::string& reason) {
    state_.abandonQuestionOnItsChannel(question, sessionId, reason);
}

void AppStateDriverHost::resolveCodexAppServerQuestion(const QuestionRequest& question,
                                                       const std::optional<StatusDriverAnswers>& answers) {
    if (const auto* appServer =
            std::get_if<QuestionResolution::CodexAppServer>(&question.resolution().channel)) {
        if (appServer->respond)
            appServer->respond(answers);
    }
}

void AppStateDriverHost::codexCLISubmit(const StatusDriverAnswers& answers, const std::string& promptId) {
    if (auto* controller = state_.services_.codex->cliQuestionsController())
        controller->submit(answers, promptId);
}

void AppStateDriverHost::codexCLIReturnToCodex(const std::string& promptId) {
    if (auto* controller = state_.services_.codex->cliQuestionsController())
        controller->returnToCodex(promptId);
}

void AppStateDriverHost::codexCLIAbandon(const std::string& promptId) {
    if (auto* controller = state_.services_.codex->cliQuestionsController())
        controller->abandon(promptId);
}

void AppStateDriverHost::driverMonitorSession(const std::string& sessionId) {
    state_.services_.processes->tryMonitorSession(sessionId);
}

void AppStateDriverHost::driverWithdrawStandaloneCodexSubagentCard(const HookEvent& event,
                                                                   const std::string& parentKey) {
    state_.codexSubsessions_->withdrawStandaloneCard(event, parentKey);
}

void AppStateDriverHost::repairProviderIdentityIfContradicted(const HookEvent& event) {
    if (!event.sessionId)
        return;
    const std::string& sessionId = *event.sessionId;
    const auto card = state_.sessions_.find(sessionId);
    if (card == state_.sessions_.end() || card->second.source != "claude")
        return;
    const auto transcriptPath = rawString(event, "transcript_path");
    const auto transcriptFile =
        transcriptPath ? std::optional<std::string>(lastPathComponent(*transcriptPath)) : std::nullopt;
    SessionSnapshot& snapshot = card->second;
    if (snapshot.isRemote() || !snapshot.providerSessionId || *snapshot.providerSessionId == sessionId)
        return;
    if (transcriptFile != sessionId + ".jsonl")
        return;
    state_.log("AppState", "↩︎ provider identity repaired session=" + sessionId +
                               " stamped=" + *snapshot.providerSessionId);
    snapshot.providerSessionId = sessionId;
    if (!snapshot.transcriptPath || lastPathComponent(*snapshot.transcriptPath) != *transcriptFile)
        snapshot.transcriptPath = transcriptPath;
    state_.notify(AppStateField::sessions);
    state_.providerTitles_->refresh(sessionId, std::nullopt, false);
}

void AppStateDriverHost::driverHumanPromptArrived(const std::string& sessionId) {
    const auto task = state_.settleGraceTasks_.find(sessionId);
    if (task == state_.settleGraceTasks_.end())
        return;
    task->second.cancel();
    state_.settleGraceTasks_.erase(task);
}

void AppStateDriverHost::driverEventReduced(const HookEvent& event, const std::string& sessionId,
                                            const std::string& normalizedEventName,
                                            const std::optional<std::string>& cwdBeforeReduce) {
    if (normalizedEventName == "SessionStart")
        state_.returning_->stamp(sessionId, rawString(event, "transcript_path"));
    state_.gitFacts_->maybeRefresh(sessionId, cwdBeforeReduce, normalizedEventName);
    state_.accountTags_->maybeResolveAccount(sessionId);
    const auto card = state_.sessions_.find(sessionId);
    if (card != state_.sessions_.end() && card->second.isRemote())
        return;
    state_.services_.processes->maybeBackfillModel(sessionId);
}

void AppStateDriverHost::driverEventWillRunEffects(const HookEvent& event, const std::string& sessionId) {
    const auto source = rawString(event, "_source");
    if (source != "cursor" && source != "cursor-cli")
        return;
    const auto card = state_.sessions_.find(sessionId);
    if (card == state_.sessions_.end() || card->second.isYoloMode)
        return;
    card->second.isYoloMode = CursorYoloMode::detect();
    state_.notify(AppStateField::sessions);
}

void AppStateDriverHost::driverEventDone(const HookEvent& event, const std::string& sessionId,
                                         const std::string& normalizedEventName) {
    const auto card = state_.sessions_.find(sessionId);
    const auto status =
        card == state_.sessions_.end() ? std::nullopt : std::optional<AgentActivity>(card->second.status);
    if (isRoundEdge(normalizedEventName, status)) {
        const bool hidden = card != state_.sessions_.end() && state_.hiddenSessionIds().contains(sessionId);
        if (!hidden && !StatusDriverRouting::isFoldedChild(event) &&
            (card == state_.sessions_.end() || card->second.turnStartedByHuman))
            state_.services_.sounds->handleEvent("Vidav.RoundComplete");
    }
    state_.codexSubsessions_->reconcileSeparatedRows();
    state_.claude_->children().reconcileSeparatedRows(normalizedEventName == "SessionEnd" ? event.sessionId
                                                                                          : std::nullopt);
    state_.scheduleSave();
    state_.completions_->startRotationIfNeeded();
    state_.refreshDerivedState(state_.clock_());
}

void AppStateDriverHost::driverRepointActiveSession(const std::string& ifItWas) {
    if (state_.activeSessionId_ == ifItWas)
        state_.setActiveSessionId(state_.completions_->mostActiveSessionId());
}

void AppStateDriverHost::bindDraftKey(const std::string& promptId, const std::string& sessionId,
                                      PromptKind kind, const HookEvent& event,
                                      const std::vector<std::string>& questionTexts, bool isSecret,
                                      const std::optional<std::string>& nativeDiscriminator) {
    const std::string discriminator = nativeDiscriminator
                                          ? *nativeDiscriminator
                                          : PromptDraftKey::discriminatorFor(event.toolUseId, questionTexts);
    const PromptDraftKey key{sessionId, kind == PromptKind::permission ? "permission" : "question",
                             discriminator};
    if (isSecret)
        state_.promptDrafts_.discard(key);
    else
        state_.promptDrafts_.bind(promptId, key);
}

void AppStateDriverHost::clearPromptEngagement(const std::string& promptId) {
    if (state_.engagedPromptId_ == promptId)
        state_.setEngagedPromptId(std::nullopt);
}

void AppStateDriverHost::driverFirstAskQueued(PromptKind kind, const std::string& sessionId,
                                              const HookEvent& event) {
    (void)event;
    if (kind == PromptKind::question) {
        const bool autoOpen = state_.shouldAutoOpenQuestionSurface(sessionId, state_.defaultFrontmostTest());
        state_.openPromptSurface(ZidizeSurface::questionCard(sessionId), sessionId, autoOpen, true);
    } else {
        const bool autoOpen = state_.surface_.kind() != ZidizeSurface::Kind::sessionList &&
                              state_.shouldAutoOpenPendingSurface(sessionId, state_.defaultFrontmostTest());
        state_.openPromptSurface(ZidizeSurface::approvalCard(sessionId), sessionId, autoOpen, false);
    }
    state_.services_.sounds->handleEvent("PermissionRequest");
}

void AppStateDriverHost::driverQuestionDismissed(bool dismissed, const std::string& promptId) {
    if (dismissed)
        state_.dismissedQuestionPromptIds_.insert(promptId);
    else
        state_.dismissedQuestionPromptIds_.erase(promptId);
    state_.notify(AppStateField::dismissedQuestionPromptIds);
}

void AppStateDriverHost::driverSessionLeavingSurface(const std::string& sessionId) {
    if (!state_.surface_.isCard() || state_.surface_.sessionId() != sessionId)
        return;
    state_.completions_->cancelAutoCollapse();
    const bool wasCompletion = state_.surface_.kind() == ZidizeSurface::Kind::completionCard;
    const bool shown = state_.showNextPending();
    if (wasCompletion && !shown)
        state_.completions_->showNextCompletionOrCollapse();
}

void AppStateDriverHost::driverSessionRemoved(const std::string& sessionId) {
    state_.services_.processes->stopMonitor(sessionId);
    state_.transcripts_->forget(sessionId);
    if (const auto& subscriber = state_.herdr_->witnessSubscriber())
        subscriber->forgetCapturedPane(sessionId);
    state_.exitingSessions_.erase(sessionId);
    state_.notify(AppStateField::exitingSessions);
    state_.modelReadRetryAt_.erase(sessionId);
    state_.notify(AppStateField::modelReadRetryAt);
    state_.codexSubsessions_->forget(sessionId);
    state_.gitFacts_->forget(sessionId);
    state_.jumpFailures_.erase(sessionId);
    state_.notify(AppStateField::jumpFailures);
    state_.appCards_->forget(sessionId);
    for (const auto& question : state_.questionQueue_) {
        if (PanelPromptAnswers::requestSessionId(question.event()) == sessionId)
            state_.dismissedQuestionPromptIds_.erase(question.promptId());
    }
    state_.notify(AppStateField::dismissedQuestionPromptIds);
    if (!state_.sessions_.contains(sessionId))
        state_.promptDrafts_.discardAll(sessionId);
    state_.completions_->forget(sessionId);
    if (state_.activeSessionId_ == sessionId)
        state_.setActiveSessionId(state_.completions_->mostActiveSessionId());
    state_.completions_->startRotationIfNeeded();
    state_.refreshDerivedState(state_.clock_());
    state_.scheduleSave();
}

void AppStateDriverHost::driverShowNextPending() {
    (void)state_.showNextPending();
}

void AppStateDriverHost::driverPermissionHeadLeft() {
    if (state_.permissionQueue_.empty()) {
        if (state_.surface_.kind() == ZidizeSurface::Kind::approvalCard)
            state_.setSurface(ZidizeSurface::collapsed());
        return;
    }
    (void)state_.showNextPending();
}

void AppStateDriverHost::driverRefresh() {
    state_.refreshDerivedState(state_.clock_());
}

void AppStateDriverHost::driverPermissionsDrained(const std::string& sessionId) {
    state_.dismissedPermissionSessionIds_.erase(sessionId);
    state_.notify(AppStateField::dismissedPermissionSessionIds);
}

void AppStateDriverHost::driverLog(const std::string& line, StatusDriverLogCategory category) {
    state_.log(categoryText(category), line);
}

void AppStateDriverHost::driverCardScopeOpened(const std::string& sessionId) {
    state_.cardChanges_.openScope(sessionId);
}

void AppStateDriverHost::driverCardScopeClosed() {
    state_.cardChanges_.closeScope();
}

void AppStateDriverHost::driverEventLanded(const HookEvent& event, const std::string& sessionId,
                                           bool cardMintedByThisEvent) {
    (void)event;
    const auto card = state_.sessions_.find(sessionId);
    if (card != state_.sessions_.end() && !card->second.isRemote() &&
        (card->second.source == "codex" || card->second.source == "claude"))
        state_.providerTitles_->refresh(sessionId, std::nullopt, cardMintedByThisEvent);
    // A remote card's transcript lives on another machine.
    if (card == state_.sessions_.end() || !card->second.isRemote())
        state_.transcriptChannel().attachIfNeeded(sessionId);
}

} // namespace vidav
