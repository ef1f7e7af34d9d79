#include "Vidav/Codex/CodexCLIQuestionsSocketController.h"

#include "Vidav/Codex/CodexCLIQuestionCards.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Transcripts/TranscriptAsks.h"
#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionFacts/PromptDraftKey.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <utility>

namespace vidav {

namespace {

std::string legacyQuestionPromptId(const std::string& sessionId) {
    return SessionSnapshot::legacyPromptId(PromptKind::question, sessionId);
}

OpenPrompt socketQuestionPrompt(std::string id, TimePoint now) {
    return OpenPrompt{std::move(id), PromptKind::question, PromptOrigin::socket, now};
}

AskUserQuestionItem convertedItem(const CodexCLIQuestionItem& item) {
    QuestionPayload payload;
    payload.question = item.question;
    if (item.options) {
        std::vector<std::string> labels;
        std::vector<std::string> descriptions;
        for (const auto& option : *item.options) {
            labels.push_back(option.label);
            descriptions.push_back(option.description);
        }
        payload.options = std::move(labels);
        payload.descriptions = std::move(descriptions);
    }
    payload.header = item.header;
    payload.isSecret = item.isSecret;
    return AskUserQuestionItem{std::move(payload), item.id, false, item.isOther};
}

/// The notification a projected question stands on: exactly the three keys, through the hook parser.
std::optional<HookEvent> questionEvent(const std::string& sessionId, const std::string& itemID) {
    JSONValue object = JSONValue::object();
    object["hook_event_name"] = "Notification";
    object["session_id"] = sessionId;
    object["tool_use_id"] = itemID;
    return HookEvent::from(compactJSON(object));
}

} // namespace

CodexCLIQuestionsSocketController::CodexCLIQuestionsSocketController(
    std::weak_ptr<CodexCLIQuestionsHost> host, CodexCLIQuestionsSetup setup)
    : host_(std::move(host)), setup_(std::move(setup)) {}

CodexCLIQuestionsSocketController::~CodexCLIQuestionsSocketController() {
    // Released without a disconnect; the service must not call back into a controller that is gone.
    if (service_)
        service_->onEvent = nullptr;
}

void CodexCLIQuestionsSocketController::changed() {
    if (auto state = host())
        state->questionsControllerChanged();
}

void CodexCLIQuestionsSocketController::setConnectionState(CodexCLIConnectionState state) {
    if (connectionState_ == state)
        return;
    connectionState_ = state;
    connectionChanged();
    changed();
}

// ---- Switching on and off ----

void CodexCLIQuestionsSocketController::reconcileEnablement() {
    const auto state = host();
    const bool wanted = state && state->settings().boolean(std::string(enabledKey)).value_or(false);
    if (wanted == enabled_)
        return;
    enabled_ = wanted;
    if (enabled_) {
        seedAttachedQuestions();
        checkConnection();
    } else {
        shutdown();
    }
    changed();
}

void CodexCLIQuestionsSocketController::checkConnection() {
    if (!enabled_)
        return;
    if (!service_) {
        if (setup_.serviceFactory) {
            service_ = setup_.serviceFactory();
        } else {
            const auto state = host();
            if (!state)
                return;
            const std::string home = setup_.codexHome.value_or(ConfigInstaller::codexHome());
            const std::string socketPath = home + "/" + std::string(socketRelativePath);
            std::weak_ptr<const bool> alive = alive_;
            service_ = std::make_shared<CodexCLIQuestionCoordinator>(
                socketPath, state->mainQueue(),
                [this, alive](const std::string& thread) {
                    return !alive.expired() && canResumeThread(thread);
                },
                setup_.transportFactory);
        }
        if (!service_)
            return;
        std::weak_ptr<const bool> alive = alive_;
        service_->onEvent = [this, alive](const CodexCLIQuestionEvent& event) {
            if (!alive.expired())
                receive(event);
        };
    }
    // The coordinator ignores the call while it is connected.
    const auto service = service_;
    service->checkConnection();
}

void CodexCLIQuestionsSocketController::shutdown() {
    if (service_) {
        const auto service = std::move(service_);
        service->disconnect();
        service->onEvent = nullptr;
    }
    std::vector<std::string> known;
    for (const auto& [promptId, question] : requests_)
        known.push_back(promptId);
    for (const auto& promptId : known)
        demote(promptId);
    setConnectionState(CodexCLIConnectionState::disconnected);
    changed();
}

void CodexCLIQuestionsSocketController::demote(const std::string& promptId) {
    if (written_.contains(promptId))
        deliveryUncertain_.insert(promptId);
    unavailable_.insert(promptId);
    submitting_.erase(promptId);
    if (auto state = host())
        state->refreshDerivedState();
}

bool CodexCLIQuestionsSocketController::canResumeThread(const std::string& threadID) const {
    const auto state = host();
    return state && CodexCLIQuestionCards::canResumeThread(state->cards(), threadID);
}

bool CodexCLIQuestionsSocketController::isInteractive(const std::string& promptId) const {
    if (!enabled_)
        return false;
    const auto request = requests_.find(promptId);
    if (request == requests_.end())
        return false;
    const auto projected = sessionIDs_.find(promptId);
    if (projected == sessionIDs_.end() || unavailable_.contains(promptId))
        return false;
    return eligibleSession(request->second.identity.threadID) == projected->second;
}

std::optional<std::string>
CodexCLIQuestionsSocketController::eligibleSession(const std::string& threadID) const {
    const auto state = host();
    if (!state)
        return std::nullopt;
    return CodexCLIQuestionCards::eligibleSession(state->cards(), threadID);
}

std::optional<std::string>
CodexCLIQuestionsSocketController::projectedSession(const std::string& promptId) const {
    const auto found = sessionIDs_.find(promptId);
    return found == sessionIDs_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::string> CodexCLIQuestionsSocketController::knownPromptIds() const {
    std::vector<std::string> ids;
    for (const auto& [promptId, question] : requests_)
        ids.push_back(promptId);
    return ids;
}

std::optional<std::string>
CodexCLIQuestionsSocketController::rolloutWaitPrompt(const std::string& sessionId,
                                                     const std::string& callId) const {
    const auto card = rolloutPrompts_.find(sessionId);
    if (card == rolloutPrompts_.end())
        return std::nullopt;
    const auto wait = card->second.find(callId);
    return wait == card->second.end() ? std::nullopt : std::optional(wait->second.promptID);
}

// ---- The service's events and the projection ----

void CodexCLIQuestionsSocketController::receive(const CodexCLIQuestionEvent& event) {
    if (!enabled_)
        return;
    if (const auto* connection = std::get_if<CodexCLIQuestionEvent::Connection>(&event.kind)) {
        setConnectionState(connection->state);
        if (connection->state == CodexCLIConnectionState::unavailable ||
            connection->state == CodexCLIConnectionState::disconnected) {
            for (const auto& promptId : knownPromptIds())
                demote(promptId);
            changed();
        }
        return;
    }
    if (const auto* asked = std::get_if<CodexCLIQuestionEvent::Question>(&event.kind)) {
        const CodexCLIQuestion& question = asked->question;
        const CodexCLIRequestIdentity& identity = question.identity;
        if (retired_.contains(identity))
            return;
        if (std::ranges::any_of(requests_,
                                [&](const auto& entry) { return entry.second.identity == identity; }))
            return;
        // The same open question again, on a new connection or under a new request id.
        const auto earlier = std::ranges::find_if(requests_, [&](const auto& entry) {
            const auto& other = entry.second.identity;
            return other.threadID == identity.threadID && other.turnID == identity.turnID &&
                   other.itemID == identity.itemID;
        });
        std::string promptId = std::string(questionPrefix) + makeUUIDString();
        if (earlier != requests_.end()) {
            const std::string oldPromptId = earlier->first;
            retired_.insert(earlier->second.identity);
            requests_.erase(earlier);
            const auto projected = sessionIDs_.find(oldPromptId);
            if (projected != sessionIDs_.end()) {
                const std::string card = projected->second;
                sessionIDs_.erase(projected);
                if (const auto state = host()) {
                    replacements_.insert_or_assign(
                        promptId, Replacement{oldPromptId, card, state->engagedPromptId() == oldPromptId,
                                              state->questionPresentationDismissed(oldPromptId)});
                }
            }
            unavailable_.erase(oldPromptId);
            submitting_.erase(oldPromptId);
            deliveryUncertain_.erase(oldPromptId);
            written_.erase(oldPromptId);
        }
        requests_.insert_or_assign(promptId, question);
        projectPendingQuestions();
        changed();
        return;
    }
    if (const auto* resolved = std::get_if<CodexCLIQuestionEvent::Resolved>(&event.kind)) {
        for (const auto& promptId : knownPromptIds()) {
            const auto request = requests_.find(promptId);
            if (request != requests_.end() && request->second.identity == resolved->identity)
                retire(promptId, written_.contains(promptId));
        }
        changed();
        return;
    }
    if (const auto* lost = std::get_if<CodexCLIQuestionEvent::CapabilityLost>(&event.kind)) {
        for (const auto& [promptId, question] : requests_)
            if (question.identity == lost->identity)
                demote(promptId);
        changed();
    }
}

void CodexCLIQuestionsSocketController::projectPendingQuestions() {
    if (!enabled_)
        return;
    const auto state = host();
    if (!state)
        return;
    bool projectedAny = false;
    for (const auto& promptId : knownPromptIds()) {
        if (sessionIDs_.contains(promptId) || unavailable_.contains(promptId))
            continue;
        const CodexCLIQuestion question = requests_.at(promptId);
        const CodexCLIRequestIdentity& identity = question.identity;
        const auto card = eligibleSession(identity.threadID);
        if (!card || question.questions.empty())
            continue;
        AskUserQuestionState items;
        for (const auto& item : question.questions)
            items.items.push_back(convertedItem(item));
        auto event = questionEvent(*card, identity.itemID);
        if (!event)
            continue;

        sessionIDs_[promptId] = *card;
        managedSessions_.insert(*card);
        observeQuestion(*card, identity.turnID, identity.itemID, false);
        // The rollout's wait for the same call gives way to the answerable question.
        if (const auto waits = rolloutPrompts_.find(*card); waits != rolloutPrompts_.end()) {
            const auto wait = waits->second.find(identity.itemID);
            if (wait != waits->second.end() &&
                (!wait->second.turnID || wait->second.turnID == identity.turnID)) {
                const std::string waitPrompt = wait->second.promptID;
                waits->second.erase(wait);
                if (waits->second.empty())
                    rolloutPrompts_.erase(waits);
                state->promptInput(StatusInput::promptResolved(waitPrompt), *card);
            }
        }
        state->setCodexQuestionHeader(*card, question.questions.front().displayHeadline());
        state->promptInput(StatusInput::promptOpened(socketQuestionPrompt(promptId, state->now())), *card);

        // Text typed for the same question survives a re-delivery or a restart, unless it is secret.
        const auto replacement = replacements_.find(promptId);
        if (replacement != replacements_.end())
            state->promptDrafts().unbind(replacement->second.oldPromptID);
        const PromptDraftKey key{
            *card, "question",
            PromptDraftKey::nativeCodexDiscriminator(identity.threadID, identity.turnID, identity.itemID)};
        const bool secret =
            std::ranges::any_of(question.questions, [](const auto& item) { return item.isSecret; });
        if (secret)
            state->promptDrafts().discard(key);
        else
            state->promptDrafts().bind(promptId, key);

        CodexCLIQueuedQuestion queued{std::move(*event), items.items.front().payload, promptId,
                                      std::move(items)};
        if (replacement != replacements_.end()) {
            const Replacement swapped = replacement->second;
            replacements_.erase(replacement);
            if (!state->replaceQueuedQuestion(swapped.oldPromptID, std::move(queued)))
                state->appendQueuedQuestion(std::move(queued));
            state->promptInput(StatusInput::promptResolved(swapped.oldPromptID), swapped.sessionID);
            if (swapped.wasEngaged)
                state->markPromptEngaged(promptId);
            if (swapped.wasDismissed)
                state->restoreQuestionPresentationDismissal(promptId);
        } else {
            state->appendQueuedQuestion(std::move(queued));
            if (state->queuedQuestionCount() == 1)
                state->openQuestionSurface(*card);
        }
        projectedAny = true;
    }
    if (projectedAny) {
        state->refreshDerivedState();
        changed();
    }
}

void CodexCLIQuestionsSocketController::observeQuestion(const std::string& sessionID,
                                                        const std::optional<std::string>& turnID,
                                                        const std::string& callID, bool silent) {
    const bool seen = std::ranges::any_of(observedQuestions_, [&](const QuestionFact& fact) {
        return fact.sessionID == sessionID && fact.callID == callID &&
               (!fact.turnID || !turnID || fact.turnID == turnID);
    });
    observedQuestions_.insert(QuestionFact{sessionID, turnID, callID});
    if (!seen && !silent)
        if (const auto state = host())
            state->playEventSound("PermissionRequest");
}

bool CodexCLIQuestionsSocketController::cardHasProjection(const std::string& sessionId) const {
    return std::ranges::any_of(sessionIDs_, [&](const auto& entry) { return entry.second == sessionId; });
}

bool CodexCLIQuestionsSocketController::ownsSession(const std::string& sessionId) const {
    const auto state = host();
    if (!state)
        return false;
    const auto card = state->cards().find(sessionId);
    if (card == state->cards().end() || card->second.source != "codex")
        return false;
    if (managedSessions_.contains(sessionId)) {
        if (enabled_)
            return true;
        if (cardHasProjection(sessionId))
            return true;
        const auto waits = rolloutPrompts_.find(sessionId);
        if (waits == rolloutPrompts_.end())
            return false;
        const std::string legacy = legacyQuestionPromptId(sessionId);
        return std::ranges::any_of(waits->second,
                                   [&](const auto& entry) { return entry.second.promptID != legacy; });
    }
    if (!enabled_)
        return false;
    return eligibleSession(card->second.providerSessionId.value_or(sessionId)) == sessionId;
}

bool CodexCLIQuestionsSocketController::hasUsableQuestion(const std::string& sessionId) const {
    const auto state = host();
    return std::ranges::any_of(sessionIDs_, [&](const auto& entry) {
        return entry.second == sessionId && isInteractive(entry.first) &&
               !(state && state->questionPresentationDismissed(entry.first));
    });
}

// ---- Rollout waits ----

void CodexCLIQuestionsSocketController::receiveRolloutEvents(
    const std::vector<CodexQuestionLifecycleEvent>& events, const std::string& sessionId, bool isBackfill,
    const std::optional<std::string>& legacyCallId) {
    const auto state = host();
    if (!state)
        return;
    const auto card = state->cards().find(sessionId);
    if (card == state->cards().end() || card->second.source != "codex")
        return;
    const std::string threadID = card->second.providerSessionId.value_or(sessionId);
    const bool eligible = eligibleSession(threadID) == sessionId;
    if (!eligible && !managedSessions_.contains(sessionId))
        return;
    const bool owned = enabled_ || ownsSession(sessionId);
    projectPendingQuestions();
    for (const auto& event : events) {
        switch (event.kind) {
        case CodexQuestionLifecycleEvent::Kind::pending:
            rolloutPending(*state, event, sessionId, threadID, isBackfill, legacyCallId, eligible, owned);
            break;
        case CodexQuestionLifecycleEvent::Kind::output:
            rolloutOutput(*state, event, sessionId, owned);
            break;
        case CodexQuestionLifecycleEvent::Kind::turnEnded:
            rolloutTurnEnded(*state, event, sessionId, owned);
            break;
        }
    }
    changed();
}

void CodexCLIQuestionsSocketController::rolloutPending(CodexCLIQuestionsHost& host,
                                                       const CodexQuestionLifecycleEvent& event,
                                                       const std::string& sessionId,
                                                       const std::string& threadID, bool isBackfill,
                                                       const std::optional<std::string>& legacyCallId,
                                                       bool eligible, bool owned) {
    const std::string& callId = event.callId;
    observeQuestion(sessionId, event.turnId, callId, isBackfill || !owned);
    if (owned)
        managedSessions_.insert(sessionId);
    const bool covered = std::ranges::any_of(sessionIDs_, [&](const auto& entry) {
        if (entry.second != sessionId)
            return false;
        const auto& identity = requests_.at(entry.first).identity;
        return identity.itemID == callId && (!event.turnId || identity.turnID == *event.turnId);
    });
    const auto waits = rolloutPrompts_.find(sessionId);
    const bool waiting = waits != rolloutPrompts_.end() && waits->second.contains(callId);
    const std::optional<std::string> header =
        event.questions.empty() ? std::nullopt : event.questions.front().displayText();
    if (!covered && !waiting) {
        const std::string legacy = legacyQuestionPromptId(sessionId);
        const auto card = host.cards().find(sessionId);
        const bool legacyOpen = legacyCallId == callId && card != host.cards().end() &&
                                std::ranges::any_of(card->second.openPrompts, [&](const OpenPrompt& open) {
                                    return open.id == legacy;
                                });
        if (legacyOpen) {
            // The prompt the hook path opened stays; the controller only takes it over.
            rolloutPrompts_[sessionId][callId] = RolloutWait{legacy, event.turnId, header};
        } else if (owned) {
            const std::string promptId = std::string(rolloutPrefix) + makeUUIDString();
            rolloutPrompts_[sessionId][callId] = RolloutWait{promptId, event.turnId, header};
            host.promptInput(StatusInput::promptOpened(socketQuestionPrompt(promptId, host.now())),
                             sessionId);
            host.setCodexQuestionHeader(sessionId, header);
        }
    }
    if (eligible && enabled_ && service_) {
        const auto service = service_;
        service->observePendingQuestion(threadID, callId);
    }
}

void CodexCLIQuestionsSocketController::rolloutOutput(CodexCLIQuestionsHost& host,
                                                      const CodexQuestionLifecycleEvent& event,
                                                      const std::string& sessionId, bool owned) {
    const std::string& callId = event.callId;
    std::vector<std::string> matching;
    for (const auto& [promptId, card] : sessionIDs_)
        if (card == sessionId && requests_.at(promptId).identity.itemID == callId)
            matching.push_back(promptId);
    auto waits = rolloutPrompts_.find(sessionId);
    const bool hasWait = waits != rolloutPrompts_.end() && waits->second.contains(callId);
    // An output that fits more than one prompt cannot be attributed.
    if (matching.size() >= 2 || (matching.size() == 1 && hasWait))
        return;
    std::optional<RolloutWait> removed;
    if (hasWait) {
        removed = waits->second.at(callId);
        waits->second.erase(callId);
        if (waits->second.empty())
            rolloutPrompts_.erase(waits);
        if (!owned)
            removed.reset();
    }
    bool wasResolved = false;
    if (const auto marks = resolvedCalls_.find(sessionId); marks != resolvedCalls_.end()) {
        wasResolved = marks->second.erase(callId) > 0;
        if (marks->second.empty())
            resolvedCalls_.erase(marks);
    }
    if (event.hasHumanAnswers && (wasResolved || !matching.empty() || removed))
        host.promptInput(StatusInput::humanAnswered(), sessionId);
    for (const auto& promptId : matching)
        retire(promptId, false);
    if (removed)
        host.promptInput(StatusInput::promptResolved(removed->promptID), sessionId);
    if (owned)
        clearHeaderIfIdle(host, sessionId);
}

void CodexCLIQuestionsSocketController::rolloutTurnEnded(CodexCLIQuestionsHost& host,
                                                         const CodexQuestionLifecycleEvent& event,
                                                         const std::string& sessionId, bool owned) {
    if (event.turnId) {
        std::vector<std::string> ended;
        for (const auto& [promptId, card] : sessionIDs_)
            if (card == sessionId && requests_.at(promptId).identity.turnID == *event.turnId)
                ended.push_back(promptId);
        for (const auto& promptId : ended)
            retire(promptId, false);
    }
    if (const auto waits = rolloutPrompts_.find(sessionId); waits != rolloutPrompts_.end()) {
        std::vector<std::string> stale;
        for (auto wait = waits->second.begin(); wait != waits->second.end();) {
            if (!wait->second.turnID || (event.turnId && wait->second.turnID == event.turnId)) {
                stale.push_back(wait->second.promptID);
                wait = waits->second.erase(wait);
            } else {
                ++wait;
            }
        }
        if (waits->second.empty())
            rolloutPrompts_.erase(waits);
        if (owned)
            for (const auto& promptId : stale)
                host.promptInput(StatusInput::promptResolved(promptId), sessionId);
    }
    if (owned)
        clearHeaderIfIdle(host, sessionId);
}

void CodexCLIQuestionsSocketController::clearHeaderIfIdle(CodexCLIQuestionsHost& host,
                                                          const std::string& sessionId) {
    if (cardHasProjection(sessionId) || rolloutPrompts_.contains(sessionId))
        return;
    host.setCodexQuestionHeader(sessionId, std::nullopt);
}

void CodexCLIQuestionsSocketController::seedAttachedQuestions() {
    const auto state = host();
    if (!state)
        return;
    struct Seed {
        std::string sessionId;
        std::string path;
    };
    std::vector<Seed> seeds;
    for (const auto& [sessionId, card] : state->cards()) {
        const std::string legacy = legacyQuestionPromptId(sessionId);
        const bool legacyOpen = std::ranges::any_of(card.openPrompts, [&](const OpenPrompt& open) {
            return open.id == legacy && open.kind == PromptKind::question;
        });
        if (!legacyOpen || !card.transcriptPath)
            continue;
        if (eligibleSession(card.providerSessionId.value_or(sessionId)) != sessionId)
            continue;
        seeds.push_back({sessionId, *card.transcriptPath});
    }
    for (const auto& seed : seeds) {
        const auto facts = TranscriptAsks::latestCodexTailQuestionFacts(seed.path);
        if (facts && facts->blocking && facts->blocking->kind == CodexQuestionLifecycleEvent::Kind::pending)
            receiveRolloutEvents({*facts->blocking}, seed.sessionId, true, facts->blocking->callId);
    }
}

// ---- Answers ----

void CodexCLIQuestionsSocketController::submit(const std::map<std::string, std::vector<std::string>>& answers,
                                               const std::string& promptId) {
    if (!isInteractive(promptId) || submitting_.contains(promptId))
        return;
    const auto request = requests_.find(promptId);
    if (request == requests_.end() || !service_)
        return;
    const CodexCLIQuestion question = request->second;
    submitting_.insert(promptId);
    changed();
    std::weak_ptr<const bool> alive = alive_;
    const auto service = service_;
    service->submit(answers, question.identity,
                    [this, alive, promptId, identity = question.identity](CodexCLIWriteOutcome outcome) {
                        if (alive.expired())
                            return;
                        const auto current = requests_.find(promptId);
                        if (current == requests_.end() || !(current->second.identity == identity))
                            return;
                        if (outcome == CodexCLIWriteOutcome::written) {
                            written_.insert(promptId);
                        } else {
                            deliveryUncertain_.insert(promptId);
                            demote(promptId);
                        }
                        changed();
                    });
}

void CodexCLIQuestionsSocketController::abandon(const std::string& promptId) {
    const auto request = requests_.find(promptId);
    if (request == requests_.end())
        return;
    if (service_) {
        const auto service = service_;
        service->abandonPresentation(request->second.identity);
    }
    demote(promptId);
    changed();
}

void CodexCLIQuestionsSocketController::returnToCodex(const std::string& promptId) {
    std::string effective = promptId;
    if (!requests_.contains(promptId)) {
        const auto replaced = std::ranges::find_if(
            replacements_, [&](const auto& entry) { return entry.second.oldPromptID == promptId; });
        if (replaced == replacements_.end())
            return;
        effective = replaced->first;
    }
    std::optional<std::string> card = projectedSession(effective);
    const auto replacement = replacements_.find(effective);
    if (!card && replacement != replacements_.end())
        card = replacement->second.sessionID;
    if (!card)
        return;
    const std::optional<std::string> oldPromptId =
        replacement == replacements_.end() ? std::nullopt : std::optional(replacement->second.oldPromptID);
    abandon(effective);
    const auto state = host();
    if (state) {
        std::set<std::string> gone{promptId, effective};
        if (oldPromptId)
            gone.insert(*oldPromptId);
        state->removeQueuedQuestions(gone);
        state->showNextPending();
    }
    if (setup_.jumpToSession) {
        setup_.jumpToSession(*card);
    } else if (state && setup_.jumps && state->cards().contains(*card)) {
        state->jump(*card, *setup_.jumps);
    }
}

void CodexCLIQuestionsSocketController::retire(const std::string& promptId, bool humanConfirmed) {
    const auto request = requests_.find(promptId);
    if (request == requests_.end())
        return;
    const CodexCLIRequestIdentity identity = request->second.identity;
    requests_.erase(request);
    retired_.insert(identity);
    std::optional<Replacement> replacement;
    if (const auto found = replacements_.find(promptId); found != replacements_.end()) {
        replacement = found->second;
        replacements_.erase(found);
    }
    std::optional<std::string> card;
    if (const auto found = sessionIDs_.find(promptId); found != sessionIDs_.end()) {
        card = found->second;
        sessionIDs_.erase(found);
    }
    const auto state = host();
    if (replacement && state) {
        state->removeQueuedQuestions({replacement->oldPromptID});
        state->promptInput(StatusInput::promptResolved(replacement->oldPromptID), replacement->sessionID);
    }
    if (!card && replacement)
        card = replacement->sessionID;
    if (card) {
        resolvedCalls_[*card].insert(identity.itemID);
        if (humanConfirmed && state)
            state->promptInput(StatusInput::humanAnswered(), *card);
    }
    written_.erase(promptId);
    unavailable_.erase(promptId);
    deliveryUncertain_.erase(promptId);
    submitting_.erase(promptId);
    if (state && card) {
        state->removeQueuedQuestions({promptId});
        state->promptInput(StatusInput::promptResolved(promptId), *card);
        if (!cardHasProjection(*card) && state->cards().contains(*card)) {
            std::optional<std::string> header;
            if (const auto waits = rolloutPrompts_.find(*card);
                waits != rolloutPrompts_.end() && !waits->second.empty())
                header = waits->second.begin()->second.header;
            state->setCodexQuestionHeader(*card, header);
        }
        state->showNextPending();
        state->refreshDerivedState();
    }
}

} // namespace vidav
