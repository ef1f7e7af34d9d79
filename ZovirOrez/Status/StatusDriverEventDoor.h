// The event door: where every plain hook event enters the status driver. It drops, re-addresses or admits the
// event, finds or mints its card, runs the tool-use cache, reduces the event once and carries out the
// reducer's effects between the host's fixed notifications.
#pragma once

#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Status/EventDoorRules.h"
#include "ZovirOrez/Status/EventReducer.h"
#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <algorithm>

namespace vidav {

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::eventDoor(const HookEvent& event) {
    const std::optional<std::string> sessionId = eventDoorSessionId(event);
    if (!sessionId)
        return;
    const bool minted = !sessions().contains(*sessionId);
    if (minted)
        sessions().emplace(*sessionId, SessionSnapshot(std::nullopt, statusEngine().clock()));
    eventDoorAfterMint(event, *sessionId, minted);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::optional<std::string> StatusDriver<P, Q>::eventDoorSessionId(const HookEvent& event) {
    if (EventDoorRules::isAgentWorktree(event) || EventDoorRules::isCodexPlaceholder(event))
        return std::nullopt;
    const std::string sessionId = EventDoorRules::sessionId(event);
    std::optional<HookEvent> adopted = hostAdoptedEvent(event);
    if (!adopted)
        adopted = codexAdoptedEvent(event);
    if (adopted) {
        handleEvent(*adopted);
        return std::nullopt;
    }
    const bool hasCard = sessions().contains(sessionId);
    // A subagent's event on a known card is that card's own run, never an internal one.
    const bool ownRunOfKnownCard =
        hasCard && (!event.agentId || event.agentId->empty() || *event.agentId == sessionId);
    if (StatusDriverRouting::isCodexEvent(event) && !ownRunOfKnownCard) {
        const std::optional<std::string> rollout = EventDoorRules::transcriptPath(event);
        if (rollout && codexRolloutIsInternal(*rollout))
            return std::nullopt;
    }
    if (EventDoorRules::isLiteralCodexSource(event)) {
        if (hasCard)
            return sessionId;
        if (EventDoorRules::hasNullTranscriptPath(event))
            return std::nullopt;
    }
    return sessionId;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::optional<HookEvent> StatusDriver<P, Q>::codexAdoptedEvent(const HookEvent& event) {
    if (!EventDoorRules::isLiteralCodexSource(event))
        return std::nullopt;
    const std::string sessionId = EventDoorRules::sessionId(event);
    if (sessions().contains(sessionId))
        return std::nullopt;
    const std::optional<std::string> found = findSessionId(sessionId);
    if (!found || *found == sessionId)
        return std::nullopt;
    return StatusDriverRouting::readdressed(event, *found);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::optional<std::string> StatusDriver<P, Q>::findSessionId(const std::string& providerSessionId) {
    return EventDoorRules::findSessionId(sessions(), providerSessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::eventDoorAfterMint(const HookEvent& event, const std::string& sessionId,
                                            bool cardMintedByThisEvent) {
    // Host calls may remove or replace the card, so it is looked up afresh at every step.
    const auto card = [&]() -> SessionSnapshot* {
        const auto found = sessions().find(sessionId);
        return found == sessions().end() ? nullptr : &found->second;
    };
    driverWithdrawStandaloneCodexSubagentCard(event, sessionId);
    const std::string name = EventNormalizer::normalize(event.eventName);
    const bool wasWaiting = card() && card()->status == AgentActivity::needsInput;
    const std::optional<std::string> cwdBefore = card() ? card()->cwd : std::nullopt;
    if (SessionSnapshot* current = card())
        current->exitSealed = false;
    if (EventDoorRules::isHumanPromptText(event)) {
        if (!StatusDriverRouting::isFoldedChild(event))
            driverHumanPromptArrived(sessionId);
        if (SessionSnapshot* current = card(); current && !event.agentId)
            current->sealVetoed = false;
    }

    cachePreToolUseIfApplicable(event);
    resolveToolUseIfCompleted(event);
    resolveAnsweredQuestionsOnToolCompletion(event);
    resolveAnsweredPermissionsOnToolCompletion(event);
    repairProviderIdentityIfContradicted(event);
    resolveOrphanPermissionsOnHumanPrompt(event);
    resolveAbandonedQuestionsOnHumanPrompt(event);

    // A session start clears the card's prompts; asks its folded children still hold must survive it.
    const std::vector<OpenPrompt> held =
        name == "SessionStart" ? foldedChildAsksHeld(sessionId, event) : std::vector<OpenPrompt>{};
    const std::vector<SideEffect> effects =
        EventReducer::reduceEvent(sessions(), event, maxToolHistory(), statusEngine());
    if (!held.empty())
        reopenFoldedChildAsks(held, sessionId);
    driverEventReduced(event, sessionId, name, cwdBefore);

    if (wasWaiting && name != "Notification" && name != "SessionStart" && name != "SessionEnd" &&
        name != "PreCompact") {
        drainQuestions(sessionId, std::nullopt, "wasWaiting-blanket-drain-event=" + name,
                       QuestionDrainDisposition::requeue, {}, false);
        driverShowNextPending();
    }

    driverEventWillRunEffects(event, sessionId);
    for (const SideEffect& effect : effects)
        executeEffect(effect, sessionId);
    driverEventLanded(event, sessionId, cardMintedByThisEvent);
    if (const SessionSnapshot* current = card();
        current && current->status == AgentActivity::idle && name != "Stop")
        driverRepointActiveSession(sessionId);
    driverEventDone(event, sessionId, name);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::set<std::string> StatusDriver<P, Q>::foldedAskPromptIds(const std::string& sessionId,
                                                             const HookEvent& otherThan) {
    const std::optional<std::string> asker = StatusDriverRouting::foldedAsker(otherThan);
    const auto raisedByFoldedChild = [](const auto& request) {
        return StatusDriverRouting::isFoldedChild(request.event());
    };
    if (!asker && std::none_of(permissionQueue().begin(), permissionQueue().end(), raisedByFoldedChild) &&
        std::none_of(questionQueue().begin(), questionQueue().end(), raisedByFoldedChild))
        return {};
    std::set<std::string> ids;
    const auto collect = [&](const auto& queue) {
        for (const auto& request : queue) {
            if (EventDoorRules::sessionId(request.event()) == sessionId &&
                StatusDriverRouting::foldedAsker(request.event()) != asker)
                ids.insert(request.promptId());
        }
    };
    collect(permissionQueue());
    collect(questionQueue());
    return ids;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::optional<std::string> StatusDriver<P, Q>::foldedAsker(const std::string& promptId) {
    for (const Permission& request : permissionQueue()) {
        if (request.promptId() == promptId)
            return StatusDriverRouting::foldedAsker(request.event());
    }
    for (const Question& question : questionQueue()) {
        if (question.promptId() == promptId)
            return StatusDriverRouting::foldedAsker(question.event());
    }
    return std::nullopt;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::vector<OpenPrompt> StatusDriver<P, Q>::foldedChildAsksHeld(const std::string& onCard,
                                                                const HookEvent& besides) {
    const auto card = sessions().find(onCard);
    if (besides.agentId || StatusDriverRouting::isFoldedChild(besides) || card == sessions().end() ||
        card->second.openPrompts.empty())
        return {};
    const std::vector<OpenPrompt> open = card->second.openPrompts;
    const std::set<std::string> ids = foldedAskPromptIds(onCard, besides);
    std::vector<OpenPrompt> held;
    std::copy_if(open.begin(), open.end(), std::back_inserter(held), [&](const OpenPrompt& prompt) {
        return (prompt.origin == PromptOrigin::socket && ids.contains(prompt.id)) ||
               prompt.origin == PromptOrigin::childTask;
    });
    return held;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::reopenFoldedChildAsks(const std::vector<OpenPrompt>& held,
                                               const std::string& sessionId) {
    std::set<std::string> present;
    if (const auto card = sessions().find(sessionId); card != sessions().end()) {
        for (const OpenPrompt& prompt : card->second.openPrompts)
            present.insert(prompt.id);
    }
    for (const OpenPrompt& prompt : held) {
        if (prompt.origin == PromptOrigin::socket && !present.contains(prompt.id))
            promptInput(StatusInput::childTaskAskOpened(prompt, foldedAsker(prompt.id).value_or("")),
                        sessionId);
    }
    ChildTaskObservation observation;
    for (const OpenPrompt& prompt : held) {
        if (prompt.origin == PromptOrigin::childTask)
            observation.waiting.insert(prompt.id);
    }
    const bool allPresent = std::all_of(observation.waiting.begin(), observation.waiting.end(),
                                        [&](const std::string& id) { return present.contains(id); });
    if (!observation.waiting.empty() && !allPresent)
        promptInput(StatusInput::childTasksObserved(std::move(observation)), sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::sessionHoldsEngagedPrompt(const std::string& sessionId) {
    const auto engaged = [&](const auto& queue) {
        return std::any_of(queue.begin(), queue.end(), [&](const auto& request) {
            return EventDoorRules::sessionId(request.event()) == sessionId &&
                   isPromptEngaged(request.promptId());
        });
    };
    return engaged(questionQueue()) || engaged(permissionQueue());
}

} // namespace vidav
