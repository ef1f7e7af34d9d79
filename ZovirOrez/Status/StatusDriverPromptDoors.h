// The prompt doors: where permission requests and questions from a held hook connection enter the status
// driver. A door answers the ask at once, or admits it: it settles the card, closes the card's older asks,
// opens the prompt in the engine and queues the host's request.
#pragma once

#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Status/EventDoorRules.h"
#include "ZovirOrez/Status/HookMetadata.h"
#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>

namespace vidav {

namespace status_driver_detail {

/// The tool input's "questions" when it is a list of objects.
inline std::optional<std::vector<JSONValue>> askedQuestions(const HookEvent& event) {
    if (!event.toolInput || !event.toolInput->is_object())
        return std::nullopt;
    const auto found = event.toolInput->find("questions");
    if (found == event.toolInput->end() || !found->is_array() ||
        !std::all_of(found->begin(), found->end(), [](const JSONValue& item) { return item.is_object(); }))
        return std::nullopt;
    return std::vector<JSONValue>(found->begin(), found->end());
}

} // namespace status_driver_detail

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::permissionDoor(const HookEvent& event,
                                        const std::optional<std::string>& connectionPromptId,
                                        const AskAnswerNow& answerNow, const MakePermission& makeRequest) {
    const HookEvent ask = StatusDriverRouting::stampedAsk(event);
    const AskCardScope scope(*this, EventDoorRules::sessionId(ask));
    std::optional<HookEvent> adopted = hostAdoptedEvent(ask);
    if (!adopted)
        adopted = codexAdoptedEvent(ask);
    if (adopted) {
        permissionDoor(*adopted, connectionPromptId, answerNow, makeRequest);
        return;
    }
    const std::string sessionId = mintAskCard(ask);
    permissionDoorAfterMint(ask, sessionId, connectionPromptId, answerNow,
                            [&](const std::string& promptId) { return makeRequest(ask, promptId); });
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::questionDoor(const HookEvent& event,
                                      const std::optional<std::string>& connectionPromptId,
                                      const AskAnswerNow& answerNow, const MakeQuestion& makeRequest) {
    const HookEvent ask = StatusDriverRouting::stampedAsk(event);
    const AskCardScope scope(*this, EventDoorRules::sessionId(ask));
    std::optional<HookEvent> adopted = hostAdoptedEvent(ask);
    if (!adopted)
        adopted = codexAdoptedEvent(ask);
    if (adopted) {
        questionDoor(*adopted, connectionPromptId, answerNow, makeRequest);
        return;
    }
    const std::string sessionId = mintAskCard(ask);
    questionDoorAfterMint(ask, sessionId, connectionPromptId, answerNow,
                          [&](const std::string& promptId, const QuestionPayload& payload) {
                              return makeRequest(ask, promptId, payload);
                          });
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::askUserQuestionDoor(const HookEvent& event,
                                             const std::optional<std::string>& connectionPromptId,
                                             const AskAnswerNow& answerNow,
                                             const MakeAskUserQuestion& makeRequest) {
    const HookEvent ask = StatusDriverRouting::stampedAsk(event);
    const AskCardScope scope(*this, EventDoorRules::sessionId(ask));
    // Only the host adopts an AskUserQuestion; it stays on its own session's card.
    if (const std::optional<HookEvent> adopted = hostAdoptedEvent(ask)) {
        askUserQuestionDoor(*adopted, connectionPromptId, answerNow, makeRequest);
        return;
    }
    const std::string sessionId = mintAskCard(ask);
    askUserQuestionDoorAfterMint(
        ask, sessionId, connectionPromptId, answerNow,
        [&](const std::string& promptId, const std::vector<AskUserQuestionItem>& items) {
            return makeRequest(ask, promptId, items);
        });
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::carriedAskDoor(const HookEvent& event, const OpenPrompt& prompt) {
    const std::string sessionId = mintAskCard(event);
    settleAskCard(event, sessionId);
    promptInput(StatusInput::promptOpened(prompt), sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::string StatusDriver<P, Q>::mintAskCard(const HookEvent& ask) {
    const std::string sessionId = EventDoorRules::sessionId(ask);
    // Asks have none of the event door's drop rules.
    if (!sessions().contains(sessionId))
        sessions().emplace(sessionId, SessionSnapshot(std::nullopt, statusEngine().clock()));
    return sessionId;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::settleAskCard(const HookEvent& ask, const std::string& sessionId) {
    if (!ask.agentId)
        HookMetadata::extractMetadata(sessions(), sessionId, ask);
    else
        HookMetadata::fillMissingParentMetadataFromSubagentEvent(sessions(), sessionId, ask);
    driverMonitorSession(sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::askPrelude(const HookEvent& ask, const std::string& sessionId) {
    settleAskCard(ask, sessionId);
    const bool exempt = StatusDriverRouting::isHiddenSubsessionAsk(ask) ||
                        StatusDriverRouting::isFoldedChild(ask) ||
                        CodexTerminalRule::isProtectedAsk(ask.rawJSON);
    return !exempt && shouldSuppressClosedSubagentUI(sessionId, ask.agentId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::openAskPrompt(const HookEvent& ask, const std::string& sessionId,
                                       const std::string& promptId, PromptKind kind) {
    OpenPrompt prompt{promptId, kind, PromptOrigin::socket, statusEngine().clock()()};
    if (StatusDriverRouting::isFoldedChild(ask))
        promptInput(StatusInput::childTaskAskOpened(std::move(prompt),
                                                    StatusDriverRouting::foldedAsker(ask).value_or("")),
                    sessionId);
    else
        promptInput(StatusInput::promptOpened(std::move(prompt)), sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::noteAskActivity(const HookEvent& ask, const std::string& sessionId) {
    if (const auto card = sessions().find(sessionId); card != sessions().end())
        card->second.lastActivity = statusEngine().clock()();
    if (!StatusDriverRouting::isHiddenSubsessionAsk(ask))
        markMergedSubagentWaiting(sessionId, ask.agentId, AgentActivity::needsInput);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::permissionDoorAfterMint(const HookEvent& ask, const std::string& sessionId,
                                                 const std::optional<std::string>& connectionPromptId,
                                                 const AskAnswerNow& answerNow,
                                                 const MakeBoundPermission& makeRequest) {
    if (askPrelude(ask, sessionId)) {
        answerNow(StatusReplies::deny);
        return;
    }
    driverPermissionsDrained(sessionId);
    if (!sessionHoldsEngagedPrompt(sessionId)) {
        std::set<std::string> spare = foldedAskPromptIds(sessionId, ask);
        spare.merge(protectedAskPromptIds(sessionId));
        spare.merge(nativeChannelQuestionPromptIds(sessionId));
        drainQuestions(sessionId, std::nullopt, "newPermissionRequest", QuestionDrainDisposition::resolve,
                       spare, false);
        resolveOpenPrompts(PromptKind::question, sessionId, spare);
    }
    const std::string id = promptId(connectionPromptId, ask, PromptKind::permission, sessionId);
    openAskPrompt(ask, sessionId, id, PromptKind::permission);
    if (const auto card = sessions().find(sessionId); card != sessions().end()) {
        card->second.currentTool = ask.toolName;
        card->second.toolDescription = ask.toolDescription();
    }
    noteAskActivity(ask, sessionId);
    enrichPermissionRequestFromCache(sessionId, ask);
    Permission request = makeRequest(id);
    if (mergeDuplicatePermissionRequest(request)) {
        driverRefresh();
        return;
    }
    permissionQueue().push_back(std::move(request));
    if (permissionQueue().size() == 1)
        driverFirstAskQueued(PromptKind::permission, sessionId, ask);
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::questionDoorAfterMint(const HookEvent& ask, const std::string& sessionId,
                                               const std::optional<std::string>& connectionPromptId,
                                               const AskAnswerNow& answerNow,
                                               const MakeBoundQuestion& makeRequest) {
    const bool suppressed = askPrelude(ask, sessionId);
    const std::optional<QuestionPayload> payload = QuestionPayload::from(ask);
    if (suppressed || !payload) {
        answerNow(StatusReplies::noDecision);
        return;
    }
    if (!sessionHoldsEngagedPrompt(sessionId)) {
        std::set<std::string> spare = foldedAskPromptIds(sessionId, ask);
        spare.merge(protectedAskPromptIds(sessionId));
        drainPermissions(sessionId, std::nullopt, "handleQuestion(Notification)", spare, false);
        resolveOpenPrompts(PromptKind::permission, sessionId, spare);
    }
    const std::string id = promptId(connectionPromptId, ask, PromptKind::question, sessionId);
    bindDraftKey(id, sessionId, PromptKind::question, ask, {payload->question}, payload->isSecret,
                 std::nullopt);
    openAskPrompt(ask, sessionId, id, PromptKind::question);
    noteAskActivity(ask, sessionId);
    Question request = makeRequest(id, *payload);
    driverQuestionDismissed(false, id);
    questionQueue().push_back(std::move(request));
    if (questionQueue().size() == 1)
        driverFirstAskQueued(PromptKind::question, sessionId, ask);
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::askUserQuestionDoorAfterMint(const HookEvent& ask, const std::string& sessionId,
                                                      const std::optional<std::string>& connectionPromptId,
                                                      const AskAnswerNow& answerNow,
                                                      const MakeBoundAskUserQuestion& makeRequest) {
    if (askPrelude(ask, sessionId)) {
        answerNow(StatusReplies::deny);
        return;
    }
    const std::vector<AskUserQuestionItem> items = StatusReplies::askUserQuestionItems(ask);
    if (items.empty()) {
        // Nothing to ask the user: the tool runs with its own input.
        answerNow(StatusReplies::askUserQuestionAllow(StatusReplies::askUserQuestionUpdatedInput(
            ask, {}, std::nullopt, status_driver_detail::askedQuestions(ask))));
        if (const auto card = sessions().find(sessionId);
            card != sessions().end() && card->second.openPrompts.empty())
            applyTurnStart(sessionId, false);
        driverRefresh();
        return;
    }
    if (!sessionHoldsEngagedPrompt(sessionId)) {
        std::set<std::string> spare = foldedAskPromptIds(sessionId, ask);
        spare.merge(protectedAskPromptIds(sessionId));
        spare.merge(nativeChannelQuestionPromptIds(sessionId));
        drainPermissions(sessionId, std::nullopt, "handleAskUserQuestion", spare, false);
        drainQuestions(sessionId, std::nullopt, "handleAskUserQuestion", QuestionDrainDisposition::resolve,
                       spare, false);
        resolveOpenPrompts(PromptKind::permission, sessionId, spare);
        resolveOpenPrompts(PromptKind::question, sessionId, spare);
    }
    const std::string id = promptId(connectionPromptId, ask, PromptKind::question, sessionId);
    std::vector<std::string> texts;
    bool secret = false;
    for (const AskUserQuestionItem& item : items) {
        texts.push_back(item.payload.question);
        secret = secret || item.payload.isSecret;
    }
    bindDraftKey(id, sessionId, PromptKind::question, ask, texts, secret, std::nullopt);
    openAskPrompt(ask, sessionId, id, PromptKind::question);
    noteAskActivity(ask, sessionId);
    Question request = makeRequest(id, items);
    driverQuestionDismissed(false, id);
    questionQueue().push_back(std::move(request));
    if (questionQueue().size() == 1)
        driverFirstAskQueued(PromptKind::question, sessionId, ask);
    driverRefresh();
}

} // namespace vidav
