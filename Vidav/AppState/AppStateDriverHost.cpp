// What the status driver asks of its host: the state it changes, the effects it hands back and the hooks it
// calls around each event.
#include "Vidav/AppState/AppState.h"
#include "Vidav/Codex/CodexExecChildChannel.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"
#include "Vidav/Transcripts/CursorYoloMode.h"
#include "Vidav/Transcripts/TranscriptChannel.h"
#include "Vidav/Visibility/ReturningChannel.h"

#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusReplies.h"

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

SessionMap& AppState::sessions() {
    notify(AppStateField::sessions);
    return sessions_;
}

std::vector<PermissionRequest>& AppState::permissionQueue() {
    notify(AppStateField::permissionQueue);
    return permissionQueue_;
}

std::vector<QuestionRequest>& AppState::questionQueue() {
    notify(AppStateField::questionQueue);
    return questionQueue_;
}

std::map<std::string, PreToolUseRecord>& AppState::pendingToolUses() {
    return pendingToolUses_;
}

std::vector<std::string> AppState::tickCandidates() const {
    std::vector<std::string> keys;
    for (const auto& [at, key] : cards_->cardsOfKind(tickCandidateKind_))
        keys.push_back(key);
    return keys;
}

const StatusEngine& AppState::statusEngine() {
    return statusEngine_;
}

int AppState::maxToolHistory() {
    return static_cast<int>(settings_.integer("maxToolHistory").value_or(20));
}

void AppState::executeEffect(const SideEffect& effect, const std::string& sessionId) {
    std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, SideEffect::PlaySound>) {
                // Sounds of our own names are played by the code that raises them.
                if (payload.eventName.starts_with("Vidav."))
                    return;
                if (payload.eventName != "PermissionRequest" && isHidden(sessionId))
                    return;
                services_.sounds->handleEvent(payload.eventName);
            } else if constexpr (std::is_same_v<Payload, SideEffect::TryMonitorSession>) {
                services_.processes->tryMonitorSession(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::StopMonitor>) {
                services_.processes->stopMonitor(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::RemoveSession>) {
                removeSession(payload.sessionId, StatusRemovalReason::sessionDied);
            } else if constexpr (std::is_same_v<Payload, SideEffect::EnqueueCompletion>) {
                if (!isHidden(payload.sessionId))
                    completions_->enqueueCompletion(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::SetActiveSession>) {
                if (payload.sessionId && isHidden(*payload.sessionId))
                    return;
                if (mayOpenSurface(surface_))
                    setActiveSessionId(payload.sessionId);
            } else if constexpr (std::is_same_v<Payload, SideEffect::SniffTranscriptTail>) {
                sniffTranscriptTailForFailure(payload.sessionId);
            }
        },
        effect.value);
}

void AppState::driverPromptEnded(const std::string& promptId) {
    promptDrafts_.discard(promptId);
    if (engagedPromptId_ == promptId)
        setEngagedPromptId(std::nullopt);
    dismissedQuestionPromptIds_.erase(promptId);
    notify(AppStateField::dismissedQuestionPromptIds);
}

std::optional<TailErrorRecord> AppState::transcriptTailError(const std::string& transcriptPath) {
    return TranscriptFeed::tailError(transcriptPath, failureSniffBytes);
}

std::optional<HookEvent> AppState::hostAdoptedEvent(const HookEvent& event) {
    if (auto adopted = claudeChildren_->parkedJobFoldedEvent(event))
        return adopted;
    if (auto adopted = claudeCensusCarriers_->adoptedEvent(event))
        return adopted;
    if (auto adopted = claudeChildren_->foldedEvent(event))
        return adopted;
    return codexExecChildren_->foldedEvent(event);
}

bool AppState::codexRolloutIsInternal(const std::string& rolloutPath) {
    return services_.codex->rolloutIsInternal(rolloutPath);
}

bool AppState::isPromptEngaged(const std::string& promptId) {
    if (engagedPromptId_ == promptId)
        return true;
    const auto draft = promptDrafts_.draft(promptId);
    return draft && !draft->isEmpty();
}

std::optional<std::string> AppState::completedGitProbeCwd(const std::string& sessionId) {
    return gitFacts_->completedCwd(sessionId);
}

bool AppState::canPersistCodexAlwaysAllowRule(const HookEvent& event) {
    return services_.codex->canPersistAlwaysAllowRule(event);
}

void AppState::persistCodexAlwaysAllowRule(const HookEvent& event, std::function<void(bool)> done) {
    // The result may come back after the state is gone.
    services_.codex->persistAlwaysAllowRule(
        event, [alive = std::weak_ptr<bool>(alive_), done = std::move(done)](bool stored) {
            if (!alive.expired())
                done(stored);
        });
}

void AppState::answerPermission(const PermissionRequest& request, std::string_view reply) {
    (void)request.continuation().resume(std::string(reply));
}

void AppState::answerQuestion(const QuestionRequest& question, std::string_view reply) {
    if (const ReplyChannel* channel = question.hookChannel())
        (void)channel->resume(std::string(reply));
}

void AppState::abandonQuestion(const QuestionRequest& question, const std::string& sessionId,
                               const std::string& reason) {
    const auto& channel = question.resolution().channel;
    if (const auto* appServer = std::get_if<QuestionResolution::CodexAppServer>(&channel)) {
        if (appServer->respond)
            appServer->respond(std::nullopt);
        return;
    }
    if (std::holds_alternative<QuestionResolution::CodexCLI>(channel)) {
        if (auto* controller = services_.codex->cliQuestionsController())
            controller->abandon(question.promptId());
        return;
    }
    const ReplyChannel* hook = question.hookChannel();
    if (hook == nullptr)
        return;
    if (question.isFromPermission()) {
        log("AppState", "permission deny reason=drainQuestions(" + reason + ") session=" + sessionId +
                            " tool=AskUserQuestion");
        (void)hook->resume(std::string(StatusReplies::deny));
    } else {
        (void)hook->resume("{}");
    }
}

void AppState::resolveCodexAppServerQuestion(const QuestionRequest& question,
                                             const std::optional<StatusDriverAnswers>& answers) {
    if (const auto* appServer =
            std::get_if<QuestionResolution::CodexAppServer>(&question.resolution().channel)) {
        if (appServer->respond)
            appServer->respond(answers);
    }
}

void AppState::codexCLISubmit(const StatusDriverAnswers& answers, const std::string& promptId) {
    if (auto* controller = services_.codex->cliQuestionsController())
        controller->submit(answers, promptId);
}

void AppState::codexCLIReturnToCodex(const std::string& promptId) {
    if (auto* controller = services_.codex->cliQuestionsController())
        controller->returnToCodex(promptId);
}

void AppState::codexCLIAbandon(const std::string& promptId) {
    if (auto* controller = services_.codex->cliQuestionsController())
        controller->abandon(promptId);
}

void AppState::driverMonitorSession(const std::string& sessionId) {
    services_.processes->tryMonitorSession(sessionId);
}

void AppState::driverWithdrawStandaloneCodexSubagentCard(const HookEvent& event,
                                                         const std::string& parentKey) {
    codexSubsessions_->withdrawStandaloneCard(event, parentKey);
}

void AppState::repairProviderIdentityIfContradicted(const HookEvent& event) {
    if (!event.sessionId)
        return;
    const std::string& sessionId = *event.sessionId;
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.source != "claude")
        return;
    const auto transcriptPath = rawString(event, "transcript_path");
    const auto transcriptFile =
        transcriptPath ? std::optional<std::string>(lastPathComponent(*transcriptPath)) : std::nullopt;
    SessionSnapshot& snapshot = card->second;
    if (snapshot.isRemote() || !snapshot.providerSessionId || *snapshot.providerSessionId == sessionId)
        return;
    if (transcriptFile != sessionId + ".jsonl")
        return;
    log("AppState",
        "↩︎ provider identity repaired session=" + sessionId + " stamped=" + *snapshot.providerSessionId);
    snapshot.providerSessionId = sessionId;
    if (!snapshot.transcriptPath || lastPathComponent(*snapshot.transcriptPath) != *transcriptFile)
        snapshot.transcriptPath = transcriptPath;
    notify(AppStateField::sessions);
    providerTitles_->refresh(sessionId, std::nullopt, false);
}

void AppState::driverHumanPromptArrived(const std::string& sessionId) {
    const auto task = settleGraceTasks_.find(sessionId);
    if (task == settleGraceTasks_.end())
        return;
    task->second.cancel();
    settleGraceTasks_.erase(task);
}

void AppState::driverEventReduced(const HookEvent& event, const std::string& sessionId,
                                  const std::string& normalizedEventName,
                                  const std::optional<std::string>& cwdBeforeReduce) {
    if (normalizedEventName == "SessionStart")
        returning_->stamp(sessionId, rawString(event, "transcript_path"));
    maybeRefreshGitBranch(sessionId, cwdBeforeReduce, normalizedEventName);
    maybeResolveAccount(sessionId);
    const auto card = sessions_.find(sessionId);
    if (card != sessions_.end() && card->second.isRemote())
        return;
    services_.processes->maybeBackfillModel(sessionId);
}

void AppState::driverEventWillRunEffects(const HookEvent& event, const std::string& sessionId) {
    const auto source = rawString(event, "_source");
    if (source != "cursor" && source != "cursor-cli")
        return;
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.isYoloMode)
        return;
    card->second.isYoloMode = CursorYoloMode::detect();
    notify(AppStateField::sessions);
}

void AppState::driverEventDone(const HookEvent& event, const std::string& sessionId,
                               const std::string& normalizedEventName) {
    const auto card = sessions_.find(sessionId);
    const auto status =
        card == sessions_.end() ? std::nullopt : std::optional<AgentActivity>(card->second.status);
    if (isRoundEdge(normalizedEventName, status)) {
        const bool hidden = card != sessions_.end() && hiddenSessionIds().contains(sessionId);
        if (!hidden && !StatusDriverRouting::isFoldedChild(event) &&
            (card == sessions_.end() || card->second.turnStartedByHuman))
            services_.sounds->handleEvent("Vidav.RoundComplete");
    }
    codexSubsessions_->reconcileSeparatedRows();
    claudeChildren_->reconcileSeparatedRows(normalizedEventName == "SessionEnd" ? event.sessionId
                                                                                : std::nullopt);
    scheduleSave();
    completions_->startRotationIfNeeded();
    refreshDerivedState(clock_());
}

void AppState::driverRepointActiveSession(const std::string& ifItWas) {
    if (activeSessionId_ == ifItWas)
        setActiveSessionId(completions_->mostActiveSessionId());
}

void AppState::bindDraftKey(const std::string& promptId, const std::string& sessionId, PromptKind kind,
                            const HookEvent& event, const std::vector<std::string>& questionTexts,
                            bool isSecret, const std::optional<std::string>& nativeDiscriminator) {
    const std::string discriminator = nativeDiscriminator
                                          ? *nativeDiscriminator
                                          : PromptDraftKey::discriminatorFor(event.toolUseId, questionTexts);
    const PromptDraftKey key{sessionId, kind == PromptKind::permission ? "permission" : "question",
                             discriminator};
    if (isSecret)
        promptDrafts_.discard(key);
    else
        promptDrafts_.bind(promptId, key);
}

void AppState::clearPromptEngagement(const std::string& promptId) {
    if (engagedPromptId_ == promptId)
        setEngagedPromptId(std::nullopt);
}

void AppState::driverFirstAskQueued(PromptKind kind, const std::string& sessionId, const HookEvent& event) {
    (void)event;
    if (kind == PromptKind::question) {
        const bool autoOpen = shouldAutoOpenQuestionSurface(sessionId, defaultFrontmostTest());
        if (mayOpenSurface(surface_)) {
            setActiveSessionId(sessionId);
            if (autoOpen)
                setSurface(ZidizeSurface::questionCard(sessionId), NotchAnimation::open);
        }
    } else {
        const bool autoOpen = surface_.kind() != ZidizeSurface::Kind::sessionList &&
                              shouldAutoOpenPendingSurface(sessionId, defaultFrontmostTest());
        if (mayOpenSurface(surface_)) {
            setActiveSessionId(sessionId);
            if (autoOpen)
                setSurface(ZidizeSurface::approvalCard(sessionId));
        }
    }
    services_.sounds->handleEvent("PermissionRequest");
}

void AppState::driverQuestionDismissed(bool dismissed, const std::string& promptId) {
    if (dismissed)
        dismissedQuestionPromptIds_.insert(promptId);
    else
        dismissedQuestionPromptIds_.erase(promptId);
    notify(AppStateField::dismissedQuestionPromptIds);
}

void AppState::driverSessionLeavingSurface(const std::string& sessionId) {
    if (!surface_.isCard() || surface_.sessionId() != sessionId)
        return;
    completions_->cancelAutoCollapse();
    const bool wasCompletion = surface_.kind() == ZidizeSurface::Kind::completionCard;
    const bool shown = showNextPending();
    if (wasCompletion && !shown)
        completions_->showNextCompletionOrCollapse();
}

void AppState::driverSessionRemoved(const std::string& sessionId) {
    services_.processes->stopMonitor(sessionId);
    transcripts_->forget(sessionId);
    if (const auto& subscriber = herdr_->witnessSubscriber())
        subscriber->forgetCapturedPane(sessionId);
    exitingSessions_.erase(sessionId);
    notify(AppStateField::exitingSessions);
    modelReadRetryAt_.erase(sessionId);
    notify(AppStateField::modelReadRetryAt);
    codexSubsessions_->forget(sessionId);
    gitFacts_->forget(sessionId);
    jumpFailures_.erase(sessionId);
    notify(AppStateField::jumpFailures);
    appCards_->forget(sessionId);
    for (const auto& question : questionQueue_) {
        if (requestSessionId(question.event()) == sessionId)
            dismissedQuestionPromptIds_.erase(question.promptId());
    }
    notify(AppStateField::dismissedQuestionPromptIds);
    if (!sessions_.contains(sessionId))
        promptDrafts_.discardAll(sessionId);
    completions_->forget(sessionId);
    if (activeSessionId_ == sessionId)
        setActiveSessionId(completions_->mostActiveSessionId());
    completions_->startRotationIfNeeded();
    refreshDerivedState(clock_());
    scheduleSave();
}

void AppState::driverShowNextPending() {
    (void)showNextPending();
}

void AppState::driverPermissionHeadLeft() {
    if (permissionQueue_.empty()) {
        if (surface_.kind() == ZidizeSurface::Kind::approvalCard)
            setSurface(ZidizeSurface::collapsed());
        return;
    }
    (void)showNextPending();
}

void AppState::driverRefresh() {
    refreshDerivedState(clock_());
}

void AppState::driverPermissionsDrained(const std::string& sessionId) {
    dismissedPermissionSessionIds_.erase(sessionId);
    notify(AppStateField::dismissedPermissionSessionIds);
}

void AppState::driverLog(const std::string& line, StatusDriverLogCategory category) {
    log(categoryText(category), line);
}

void AppState::driverCardScopeOpened(const std::string& sessionId) {
    cardChanges_.openScope(sessionId);
}

void AppState::driverCardScopeClosed() {
    cardChanges_.closeScope();
}

void AppState::driverEventLanded(const HookEvent& event, const std::string& sessionId,
                                 bool cardMintedByThisEvent) {
    (void)event;
    const auto card = sessions_.find(sessionId);
    if (card != sessions_.end() && !card->second.isRemote() &&
        (card->second.source == "codex" || card->second.source == "claude"))
        providerTitles_->refresh(sessionId, std::nullopt, cardMintedByThisEvent);
    // A remote card's transcript lives on another machine.
    if (card == sessions_.end() || !card->second.isRemote())
        attachTranscriptTailerIfNeeded(sessionId);
}

} // namespace vidav
