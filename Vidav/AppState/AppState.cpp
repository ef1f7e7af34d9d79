#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/Session/SessionSummary.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace vidav {

// The installer's header names its own HookEvent, which clashes with the core's; only its switch is needed.
namespace ConfigInstaller {
bool isEnabled(std::string_view source, const SettingsBackend& defaults,
               const std::function<bool(std::string_view)>& detected);
} // namespace ConfigInstaller

namespace {

/// How far back in a transcript the failure sniff looks.
constexpr std::size_t transcriptTailBytes = 65'536;
/// A plug-in payload finds its card only when the card spoke this recently.
constexpr Duration findSessionRecency = std::chrono::seconds(300);

bool isActive(AgentActivity activity) {
    return activity == AgentActivity::working || activity == AgentActivity::workingBackground ||
           activity == AgentActivity::needsInput;
}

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

template <typename Request> void moveToHead(std::vector<Request>& queue, std::size_t index) {
    if (index == 0 || index >= queue.size())
        return;
    std::rotate(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(index),
                queue.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

} // namespace

AppState::AppState(VidavClock clock, MainQueue& mainQueue, SettingsBackend& settings,
                   AppStateServices services)
    : clock_(std::move(clock)), mainQueue_(mainQueue), settings_(settings), services_(std::move(services)),
      statusEngine_(clock_, StatusConstants::standard) {}

AppState::~AppState() {
    *alive_ = false;
    if (saveTask_)
        saveTask_->cancel();
    if (autoCollapseTask_)
        autoCollapseTask_->cancel();
    if (glanceDismissTask_)
        glanceDismissTask_->cancel();
    for (const auto& [sessionId, task] : settleGraceTasks_)
        task.cancel();
}

// ---- Observation ----

AppState::ObserverId AppState::addObserver(Observer observer) {
    const ObserverId id = nextObserverId_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void AppState::removeObserver(ObserverId id) {
    observers_.erase(id);
}

void AppState::notify(AppStateField field) {
    pendingNotifications_.insert(field);
    if (deliveryPosted_)
        return;
    deliveryPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    mainQueue_.post([this, alive] {
        const auto token = alive.lock();
        if (token && *token)
            deliverNotifications();
    });
}

void AppState::deliverNotifications() {
    deliveryPosted_ = false;
    const auto fields = std::exchange(pendingNotifications_, {});
    // A copy: an observer may add or remove observers while it is told.
    const auto observers = observers_;
    for (const auto field : fields) {
        for (const auto& [id, observer] : observers)
            observer(field);
    }
}

template <typename Value> void AppState::assign(AppStateField field, Value& stored, Value value) {
    if (stored == value)
        return;
    stored = std::move(value);
    notify(field);
}

// ---- Writes ----

void AppState::setSessions(SessionMap sessions) {
    sessions_ = std::move(sessions);
    notify(AppStateField::sessions);
}

void AppState::updateSessions(const std::function<void(SessionMap&)>& change) {
    change(sessions_);
    notify(AppStateField::sessions);
}

void AppState::setActiveSessionId(std::optional<std::string> id) {
    assign(AppStateField::activeSessionId, activeSessionId_, std::move(id));
}

void AppState::setSurface(ZidizeSurface surface, std::optional<NotchAnimation> animation) {
    surfaceAnimation_ = animation;
    assign(AppStateField::surface, surface_, std::move(surface));
    // The reaction runs on every write, an equal one included.
    const bool collapsed = surface_.kind() == ZidizeSurface::Kind::collapsed;
    if (!collapsed && glanceCompletionActive_) {
        if (glanceDismissTask_)
            glanceDismissTask_->cancel();
        assign(AppStateField::glanceCompletionActive, glanceCompletionActive_, false);
    }
    if (!collapsed) {
        services_.census->refreshHeadlessSubagents(clock_());
        services_.usage->refreshClaudeUsageIfStale();
        services_.usage->refreshLimitsIfDue(false);
    }
    services_.usage->updateLimitsTimer(!collapsed);
}

void AppState::setEngagedPromptId(std::optional<std::string> promptId) {
    assign(AppStateField::engagedPromptId, engagedPromptId_, std::move(promptId));
}

void AppState::setPreviewQuestionPayload(std::optional<QuestionPayload> payload) {
    assign(AppStateField::previewQuestionPayload, previewQuestionPayload_, std::move(payload));
}

void AppState::setLimitFilterActive(bool active) {
    assign(AppStateField::limitFilterActive, limitFilterActive_, active);
}

void AppState::setSharesProcessState(bool shares) {
    assign(AppStateField::sharesProcessState, sharesProcessState_, shares);
}

void AppState::setClaudeDesktopRunning(bool running) {
    assign(AppStateField::claudeDesktopRunning, claudeDesktopRunning_, running);
}

void AppState::setIdlePanelReason(IdlePanelReason reason) {
    assign(AppStateField::idlePanelReason, idlePanelReason_, reason);
}

void AppState::setHooksUnreachable(bool unreachable) {
    assign(AppStateField::hooksUnreachable, hooksUnreachable_, unreachable);
}

void AppState::setDeferCollapseOnMouseLeave(bool defer) {
    assign(AppStateField::deferCollapseOnMouseLeave, deferCollapseOnMouseLeave_, defer);
}

void AppState::setGitProbeCompletedCwd(const std::string& sessionId, std::string cwd) {
    gitProbeCompletedCwd_[sessionId] = std::move(cwd);
    notify(AppStateField::gitProbeCompletedCwd);
}

void AppState::setJumpFailure(const std::string& sessionId, JumpFailure failure) {
    jumpFailures_[sessionId] = std::move(failure);
    notify(AppStateField::jumpFailures);
}

void AppState::setAttachedTranscriptPath(const std::string& sessionId, std::string path) {
    attachedTranscriptPaths_[sessionId] = std::move(path);
}

void AppState::setExitingSession(const std::string& sessionId, ProcessIdentity process) {
    exitingSessions_[sessionId] = process;
    notify(AppStateField::exitingSessions);
}

void AppState::setModelReadRetryAt(const std::string& sessionId, TimePoint at) {
    modelReadRetryAt_[sessionId] = at;
    notify(AppStateField::modelReadRetryAt);
}

void AppState::setCodexAppAsks(const std::string& sessionId, std::vector<CodexAppAsk> asks) {
    codexAppAsks_[sessionId] = std::move(asks);
}

void AppState::setCodexSubagentRecordsRead(const std::string& sessionId, CodexSubagentRecordsRead read) {
    codexSubagentRecordsRead_[sessionId] = std::move(read);
    notify(AppStateField::codexSubagentRecordsRead);
}

void AppState::setAppCardRestoredAt(const std::string& sessionId, TimePoint at) {
    appCardRestoredAt_[sessionId] = at;
}

void AppState::setSettleGraceTask(const std::string& sessionId, CancelHandle task) {
    settleGraceTasks_[sessionId] = std::move(task);
}

// ---- Helpers ----

void AppState::log(std::string_view category, std::string_view line) {
    if (services_.log) {
        services_.log(category, line);
        return;
    }
    Logger(category).notice(line);
}

std::set<std::string> AppState::hiddenSessionIds() {
    return services_.visibility->hiddenSessionIds(sessions_);
}

bool AppState::isHidden(const std::string& sessionId) {
    return sessions_.contains(sessionId) && hiddenSessionIds().contains(sessionId);
}

AppState::FrontmostTest AppState::defaultFrontmostTest() {
    auto terminals = services_.terminals;
    return
        [terminals](const SessionSnapshot& card) { return terminals->isTerminalFrontmostForSession(card); };
}

std::string AppState::requestSessionId(const HookEvent& event) {
    return event.sessionId.value_or("default");
}

// ---- Hook entry points ----

void AppState::handleEvent(const HookEvent& event) {
    if (StatusDriverRouting::isFoldedChild(event)) {
        services_.census->foldedChildEventDoor(event);
    } else if (!services_.census->isAgentViewSpareEvent(event)) {
        eventDoor(event);
    }
    if (auto* controller = services_.codex->cliQuestionsController())
        controller->projectPendingQuestions();
}

void AppState::handlePermissionRequest(const HookEvent& event, const std::optional<std::string>& promptId,
                                       ReplyChannel continuation) {
    permissionDoor(
        event, promptId,
        [continuation](std::string_view reply) { (void)continuation.resume(std::string(reply)); },
        [this, continuation](const HookEvent& admitted, const std::string& chosenPromptId) {
            return PermissionRequest(admitted, continuation, chosenPromptId,
                                     services_.codex->canPersistAlwaysAllowRule(admitted));
        });
}

void AppState::handleQuestion(const HookEvent& event, const std::optional<std::string>& promptId,
                              ReplyChannel continuation) {
    questionDoor(
        event, promptId,
        [continuation](std::string_view reply) { (void)continuation.resume(std::string(reply)); },
        [continuation](const HookEvent& admitted, const std::string& chosenPromptId,
                       const QuestionPayload& payload) {
            return QuestionRequest(admitted, payload, QuestionResolution::hook(continuation), chosenPromptId,
                                   false);
        });
}

void AppState::handleAskUserQuestion(const HookEvent& event, const std::optional<std::string>& promptId,
                                     ReplyChannel continuation) {
    askUserQuestionDoor(
        event, promptId,
        [continuation](std::string_view reply) { (void)continuation.resume(std::string(reply)); },
        [continuation](const HookEvent& admitted, const std::string& chosenPromptId,
                       const std::vector<AskUserQuestionItem>& items) {
            // The door never builds a request from an empty list.
            return QuestionRequest(admitted, items.front().payload, QuestionResolution::hook(continuation),
                                   chosenPromptId, true, AskUserQuestionState{items});
        });
}

std::string AppState::peerDisconnectSessionId(const HookEvent& event) {
    if (auto adopted = services_.census->agentListAdoptedEvent(event); adopted && adopted->sessionId)
        return *adopted->sessionId;
    if (auto adopted = codexAdoptedEvent(event); adopted && adopted->sessionId)
        return *adopted->sessionId;
    return requestSessionId(event);
}

// ---- Asks, surface and summary ----

void AppState::dismissPermissionPrompt() {
    if (permissionQueue_.empty())
        return;
    dismissedPermissionSessionIds_.insert(requestSessionId(permissionQueue_.front().event()));
    notify(AppStateField::dismissedPermissionSessionIds);
    if (!nextVisiblePermissionIndex()) {
        if (surface_.kind() == ZidizeSurface::Kind::approvalCard)
            setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
    } else {
        showNextPending();
    }
    refreshDerivedState(clock_());
}

bool AppState::showNextPending() {
    return showNextPending(defaultFrontmostTest());
}

bool AppState::showNextPending(const FrontmostTest& isTerminalFrontmost) {
    if (!mayOpenSurface(surface_))
        return true;
    const auto collapseOrphanedPromptCard = [this] {
        if (surface_.isPromptCard() && !visiblePromptId(surface_))
            setSurface(ZidizeSurface::collapsed());
    };
    if (const auto index = nextVisiblePermissionIndex()) {
        moveToHead(permissionQueue_, *index);
        notify(AppStateField::permissionQueue);
        const std::string sessionId = requestSessionId(permissionQueue_.front().event());
        const bool autoOpen = surface_.kind() != ZidizeSurface::Kind::sessionList &&
                              shouldAutoOpenPendingSurface(sessionId, isTerminalFrontmost);
        bool replaced = false;
        if (mayOpenSurface(surface_)) {
            setActiveSessionId(sessionId);
            if (autoOpen) {
                setSurface(ZidizeSurface::approvalCard(sessionId));
                replaced = true;
            }
        }
        if (!replaced && surface_.kind() == ZidizeSurface::Kind::approvalCard) {
            // The card the user is looking at stays the head.
            if (const auto shown = visiblePromptId(surface_);
                shown && permissionQueue_.front().promptId() != *shown) {
                const auto found =
                    std::find_if(permissionQueue_.begin(), permissionQueue_.end(),
                                 [&](const auto& request) { return request.promptId() == *shown; });
                if (found != permissionQueue_.end()) {
                    moveToHead(permissionQueue_, static_cast<std::size_t>(found - permissionQueue_.begin()));
                    notify(AppStateField::permissionQueue);
                }
            }
        }
        collapseOrphanedPromptCard();
        return true;
    }
    if (const auto index = nextVisibleQuestionIndex()) {
        moveToHead(questionQueue_, *index);
        notify(AppStateField::questionQueue);
        const std::string sessionId = requestSessionId(questionQueue_.front().event());
        const bool autoOpen = shouldAutoOpenQuestionSurface(sessionId, isTerminalFrontmost);
        if (mayOpenSurface(surface_)) {
            setActiveSessionId(sessionId);
            if (autoOpen)
                setSurface(ZidizeSurface::questionCard(sessionId));
        }
        collapseOrphanedPromptCard();
        return true;
    }
    if (completionQueue_.empty()) {
        if (surface_.isPromptCard())
            setSurface(ZidizeSurface::collapsed());
        return false;
    }
    while (!completionQueue_.empty()) {
        const std::string sessionId = completionQueue_.front();
        completionQueue_.erase(completionQueue_.begin());
        notify(AppStateField::completionQueue);
        if (sessions_.contains(sessionId)) {
            doShowCompletion(sessionId);
            surfaceAnimation_ = NotchAnimation::pop;
            return true;
        }
    }
    collapseOrphanedPromptCard();
    return false;
}

std::optional<std::size_t> AppState::nextVisiblePermissionIndex() const {
    for (std::size_t index = 0; index < permissionQueue_.size(); ++index) {
        if (!dismissedPermissionSessionIds_.contains(requestSessionId(permissionQueue_[index].event())))
            return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> AppState::nextVisibleQuestionIndex() const {
    for (std::size_t index = 0; index < questionQueue_.size(); ++index) {
        if (!dismissedQuestionPromptIds_.contains(questionQueue_[index].promptId()))
            return index;
    }
    return std::nullopt;
}

void AppState::markPromptEngaged(const std::string& promptId) {
    setEngagedPromptId(promptId);
}

void AppState::restoreQuestionPresentationDismissal(const std::string& promptId) {
    const bool queued = std::any_of(questionQueue_.begin(), questionQueue_.end(),
                                    [&](const auto& question) { return question.promptId() == promptId; });
    if (!queued)
        return;
    dismissedQuestionPromptIds_.insert(promptId);
    notify(AppStateField::dismissedQuestionPromptIds);
}

std::optional<std::string> AppState::visiblePromptId(const ZidizeSurface& on) const {
    const std::string& sessionId = on.sessionId();
    if (on.kind() == ZidizeSurface::Kind::approvalCard) {
        if (dismissedPermissionSessionIds_.contains(sessionId))
            return std::nullopt;
        for (const auto& request : permissionQueue_) {
            if (requestSessionId(request.event()) == sessionId)
                return request.promptId();
        }
        return std::nullopt;
    }
    if (on.kind() == ZidizeSurface::Kind::questionCard) {
        for (const auto& question : questionQueue_) {
            if (requestSessionId(question.event()) == sessionId &&
                !dismissedQuestionPromptIds_.contains(question.promptId()))
                return question.promptId();
        }
    }
    return std::nullopt;
}

bool AppState::mayOpenSurface(const ZidizeSurface& replacing) const {
    const auto shown = visiblePromptId(replacing);
    if (!shown)
        return true;
    if (engagedPromptId_ == *shown)
        return false;
    if (const auto draft = promptDrafts_.draft(*shown))
        return draft->isEmpty();
    return true;
}

bool AppState::shouldAutoOpenPendingSurface(const std::string& sessionId,
                                            const FrontmostTest& isTerminalFrontmost) {
    if (settings_.boolean("smartSuppress") == false)
        return true;
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return true;
    if (const auto host = services_.desktopChat->desktopHostBundleId(card->second)) {
        const auto frontmost = services_.terminals->frontmostApplicationId();
        return !frontmost || lowercased(*frontmost) != lowercased(*host);
    }
    if (!card->second.termApp && !card->second.termBundleId)
        return true;
    return !isTerminalFrontmost(card->second);
}

bool AppState::shouldAutoOpenQuestionSurface(const std::string& sessionId,
                                             const FrontmostTest& isTerminalFrontmost) {
    if (settings_.boolean("autoOpenOnQuestion") == false)
        return false;
    return shouldAutoOpenPendingSurface(sessionId, isTerminalFrontmost);
}

void AppState::cancelCompletionQueue() {
    if (autoCollapseTask_)
        autoCollapseTask_->cancel();
    completionQueue_.clear();
    notify(AppStateField::completionQueue);
    setDeferCollapseOnMouseLeave(false);
}

void AppState::compactBarDidHideSession(const std::string& sessionId) {
    if (activeSessionId_ == sessionId)
        setActiveSessionId(mostActiveSessionId());
    if (rotatingSessionId_ == sessionId)
        assign(AppStateField::rotatingSessionId, rotatingSessionId_, std::optional<std::string>());
    startRotationIfNeeded();
}

void AppState::scheduleSave() {
    if (saveTask_)
        saveTask_->cancel();
    // Re-arming alone would put the write off for as long as changes keep coming; the ceiling bounds what a
    // crash during sustained activity can lose.
    const TimePoint now = clock_();
    if (!unsavedSince_)
        unsavedSince_ = now;
    const Duration delay =
        std::clamp<Duration>(*unsavedSince_ + saveCeiling - now, Duration::zero(), saveDelay);
    saveTask_ = mainQueue_.postAfter(delay, [this, alive = alive_] {
        if (!*alive)
            return;
        saveTask_.reset();
        unsavedSince_.reset();
        saveSessionsNow();
    });
}

void AppState::saveSessionsNow() {
    SessionPersistence::save(sessions_, promptDrafts_.allDraftsBySession(), [this](std::string_view source) {
        return ConfigInstaller::isEnabled(source, settings_, nullptr);
    });
    // The visibility census is written after the sessions file once visibility arrives.
}

void AppState::restoreSavedSessions() {
    // Discovery's own restore takes these records once it arrives; until then the saved cards come back as
    // they were written.
    const auto records = SessionPersistence::load(clock_());
    SessionMap restored = SessionPersistence::restore(records, promptDrafts_, clock_);
    bool added = false;
    for (auto& [sessionId, card] : restored)
        added |= sessions_.try_emplace(sessionId, std::move(card)).second;
    if (added)
        notify(AppStateField::sessions);
    // The atomic write replaces the old file in one step, so there is no moment without a file.
    saveSessionsNow();
    SessionNameStore::prune(clock_(), settings_);
}

void AppState::refreshDerivedState(TimePoint now) {
    services_.census->refreshHeadlessSubagents(now);
    ++derivedStateRefreshCount_;
    const bool staleProbe =
        std::any_of(gitProbeCompletedCwd_.begin(), gitProbeCompletedCwd_.end(),
                    [this](const auto& entry) { return !sessions_.contains(entry.first); });
    if (staleProbe) {
        std::erase_if(gitProbeCompletedCwd_,
                      [this](const auto& entry) { return !sessions_.contains(entry.first); });
        notify(AppStateField::gitProbeCompletedCwd);
    }
    // Read in place: a copy of every card per refresh made each event cost as much as all the cards.
    const SessionSummary summary = deriveSessionSummary(sessions_, hiddenSessionIds());
    assign(AppStateField::status, status_, summary.status);
    assign(AppStateField::primarySource, primarySource_, summary.primarySource);
    assign(AppStateField::activeSessionCount, activeSessionCount_, summary.activeSessionCount);
    assign(AppStateField::totalSessionCount, totalSessionCount_, summary.totalSessionCount);
    const int cardCount = static_cast<int>(sessions_.size());
    if (cardCount != witnessSessionCountSeen_) {
        assign(AppStateField::witnessSessionCountSeen, witnessSessionCountSeen_, cardCount);
        if (services_.herdrWitness)
            services_.herdrWitness->requestRestatement();
    }
    if (sharesProcessState_) {
        services_.visibility->observeSettleTransitions(sessions_);
        services_.visibility->observeFailurePins(sessions_);
        services_.visibility->observeReminders(sessions_, clock_());
    }
    updatePillClock();
}

bool AppState::holdsHeldAsks(const std::string& sessionId) const {
    const auto belongs = [&](const auto& request) { return requestSessionId(request.event()) == sessionId; };
    return std::any_of(permissionQueue_.begin(), permissionQueue_.end(), belongs) ||
           std::any_of(questionQueue_.begin(), questionQueue_.end(), belongs);
}

void AppState::clearSubagentProjection(const std::string& parentSessionId) {
    const auto card = sessions_.find(parentSessionId);
    if (card == sessions_.end() || card->second.currentTool != "Agent")
        return;
    card->second.currentTool.reset();
    card->second.toolDescription.reset();
    notify(AppStateField::sessions);
}

std::optional<std::string> AppState::findSessionId(const std::optional<std::string>& source,
                                                   std::int64_t ppid,
                                                   const std::optional<std::string>& excluding,
                                                   bool requireActive) {
    if (ppid < INT32_MIN || ppid > INT32_MAX)
        return std::nullopt;
    const auto wanted = SessionSnapshot::normalizedSupportedSource(
        source ? std::optional<std::string_view>(*source) : std::nullopt);
    const TimePoint cutoff = clock_() - findSessionRecency;
    std::vector<const std::pair<const std::string, SessionSnapshot>*> matches;
    for (const auto& entry : sessions_) {
        const SessionSnapshot& card = entry.second;
        if (SessionSnapshot::normalizedSupportedSource(card.source) != wanted)
            continue;
        if (card.cliPid != static_cast<std::int32_t>(ppid) || card.lastActivity < cutoff)
            continue;
        if ((excluding && entry.first == *excluding) || (requireActive && !isActive(card.status)))
            continue;
        matches.push_back(&entry);
    }
    std::stable_sort(matches.begin(), matches.end(), [](const auto* left, const auto* right) {
        const bool leftActive = isActive(left->second.status);
        const bool rightActive = isActive(right->second.status);
        if (leftActive != rightActive)
            return leftActive;
        return left->second.startTime < right->second.startTime;
    });
    return matches.empty() ? std::nullopt : std::optional<std::string>(matches.front()->first);
}

// ---- Driver requirements ----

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
                    enqueueCompletion(payload.sessionId);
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
    return services_.transcripts->tailError(transcriptPath, transcriptTailBytes);
}

std::optional<HookEvent> AppState::hostAdoptedEvent(const HookEvent& event) {
    if (auto adopted = services_.census->parkedJobFoldedEvent(event))
        return adopted;
    if (auto adopted = services_.census->agentListAdoptedEvent(event))
        return adopted;
    if (auto adopted = services_.census->childFoldedEvent(event))
        return adopted;
    return services_.codex->execChildFoldedEvent(event);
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
    const auto found = gitProbeCompletedCwd_.find(sessionId);
    return found == gitProbeCompletedCwd_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool AppState::canPersistCodexAlwaysAllowRule(const HookEvent& event) {
    return services_.codex->canPersistAlwaysAllowRule(event);
}

bool AppState::persistCodexAlwaysAllowRule(const HookEvent& event) {
    return services_.codex->persistAlwaysAllowRule(event);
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
        log("AppState", "⚠️ permission deny reason=drainQuestions(" + reason + ") session=" + sessionId +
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
    services_.processes->withdrawStandaloneCodexSubagentCard(event, parentKey);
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
    services_.sessionFacts->refreshProviderTitle(sessionId, std::nullopt, false);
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
        services_.visibility->stampReturningEvidence(sessionId, rawString(event, "transcript_path"));
    services_.sessionFacts->maybeRefreshGitBranch(sessionId, cwdBeforeReduce, normalizedEventName);
    services_.usage->maybeResolveAccount(sessionId);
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
    card->second.isYoloMode = services_.transcripts->detectCursorYoloMode();
    notify(AppStateField::sessions);
}

void AppState::driverEventLanded(const HookEvent& event, const std::string& sessionId,
                                 bool cardMintedByThisEvent) {
    (void)event;
    services_.transcripts->eventLanded(sessionId, cardMintedByThisEvent);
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
    services_.processes->reconcileSeparatedCodexSubagentRows();
    services_.census->reconcileSeparatedChildRows(normalizedEventName == "SessionEnd" ? event.sessionId
                                                                                      : std::nullopt);
    scheduleSave();
    startRotationIfNeeded();
    refreshDerivedState(clock_());
}

void AppState::driverRepointActiveSession(const std::string& ifItWas) {
    if (activeSessionId_ == ifItWas)
        setActiveSessionId(mostActiveSessionId());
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
    if (autoCollapseTask_)
        autoCollapseTask_->cancel();
    const bool wasCompletion = surface_.kind() == ZidizeSurface::Kind::completionCard;
    const bool shown = showNextPending();
    if (wasCompletion && !shown)
        showNextCompletionOrCollapse();
}

void AppState::driverCarryForeignAsks(const std::string& leavingCardId) {
    services_.census->carryForeignAsks(leavingCardId);
}

void AppState::driverSessionRemoved(const std::string& sessionId) {
    services_.processes->stopMonitor(sessionId);
    attachedTranscriptPaths_.erase(sessionId);
    services_.transcripts->detach(sessionId);
    if (services_.herdrWitness)
        services_.herdrWitness->forgetCapturedPane(sessionId);
    exitingSessions_.erase(sessionId);
    notify(AppStateField::exitingSessions);
    modelReadRetryAt_.erase(sessionId);
    notify(AppStateField::modelReadRetryAt);
    codexAppAsks_.erase(sessionId);
    codexSubagentRecordsRead_.erase(sessionId);
    notify(AppStateField::codexSubagentRecordsRead);
    gitProbeCompletedCwd_.erase(sessionId);
    notify(AppStateField::gitProbeCompletedCwd);
    jumpFailures_.erase(sessionId);
    notify(AppStateField::jumpFailures);
    appCardRestoredAt_.erase(sessionId);
    for (const auto& question : questionQueue_) {
        if (requestSessionId(question.event()) == sessionId)
            dismissedQuestionPromptIds_.erase(question.promptId());
    }
    notify(AppStateField::dismissedQuestionPromptIds);
    if (!sessions_.contains(sessionId))
        promptDrafts_.discardAll(sessionId);
    std::erase(completionQueue_, sessionId);
    notify(AppStateField::completionQueue);
    if (activeSessionId_ == sessionId)
        setActiveSessionId(mostActiveSessionId());
    startRotationIfNeeded();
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

} // namespace vidav
