#include "Vidav/AppState/AppState.h"
#include "Vidav/Codex/CodexExecChildChannel.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include "ZovirOrez/Codex/HeldAskCarry.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/EnumText.h"

#include <algorithm>
#include <map>
#include <utility>

namespace vidav {

bool AppState::carryHeldAsksBeforeWithdrawal(const std::string& from, const std::optional<std::string>& to,
                                             const std::optional<std::string>& agentId) {
    if (!holdsHeldAsks(from))
        return true;
    if (!to || *to == from)
        return false;
    const auto destination = sessions_.find(*to);
    if (destination == sessions_.end())
        return false;
    const auto source = sessions_.find(from);
    std::string agentKey = from;
    if (agentId)
        agentKey = *agentId;
    else if (source != sessions_.end() && source->second.providerSessionId)
        agentKey = *source->second.providerSessionId;
    if (destination->second.providerSessionId == agentKey)
        return false;
    const bool hideMode = settings_.string("pluginSessionMode") == "hide";

    // The scan changes nothing, so that any refusal leaves every ask where it is.
    std::map<std::size_t, HookEvent> permissionEvents;
    for (std::size_t index = 0; index < permissionQueue_.size(); ++index) {
        const HookEvent& event = permissionQueue_[index].event();
        if (PanelPromptAnswers::requestSessionId(event) != from)
            continue;
        auto rewritten = HeldAskCarry::carried(event, *to, agentKey, hideMode);
        if (!rewritten)
            return false;
        permissionEvents.emplace(index, std::move(*rewritten));
    }
    std::map<std::size_t, HookEvent> questionEvents;
    for (std::size_t index = 0; index < questionQueue_.size(); ++index) {
        const QuestionRequest& question = questionQueue_[index];
        if (PanelPromptAnswers::requestSessionId(question.event()) != from)
            continue;
        if (question.hookChannel() == nullptr)
            return false;
        auto rewritten = HeldAskCarry::carried(question.event(), *to, agentKey, hideMode);
        if (!rewritten)
            return false;
        questionEvents.emplace(index, std::move(*rewritten));
    }
    const std::vector<OpenPrompt> openPrompts =
        source == sessions_.end() ? std::vector<OpenPrompt>{} : source->second.openPrompts;
    const auto openedPrompt = [&](const std::string& promptId, PromptKind defaultKind) {
        for (const OpenPrompt& prompt : openPrompts) {
            if (prompt.id == promptId)
                return OpenPrompt{promptId, prompt.kind, PromptOrigin::socket, prompt.openedAt};
        }
        return OpenPrompt{promptId, defaultKind, PromptOrigin::socket, clock_()};
    };

    for (auto& [index, event] : permissionEvents) {
        const PermissionRequest& old = permissionQueue_[index];
        PermissionRequest moved(std::move(event), old.continuation(), old.promptId(),
                                old.allowsPersistentApproval(), old.persistenceFailed());
        const std::string promptId = moved.promptId();
        permissionQueue_[index] = std::move(moved);
        promptInput(StatusInput::promptOpened(openedPrompt(promptId, PromptKind::permission)), *to);
    }
    for (auto& [index, event] : questionEvents) {
        const QuestionRequest& old = questionQueue_[index];
        QuestionPayload payload = old.question();
        if (old.askUserQuestionState() && !old.askUserQuestionState()->items.empty())
            payload = old.askUserQuestionState()->items.front().payload;
        QuestionRequest moved(std::move(event), std::move(payload), old.resolution(), old.promptId(),
                              old.isFromPermission(), old.askUserQuestionState());
        const std::string promptId = moved.promptId();
        questionQueue_[index] = std::move(moved);
        promptInput(StatusInput::promptOpened(openedPrompt(promptId, PromptKind::question)), *to);
    }
    if (!permissionEvents.empty())
        notify(AppStateField::permissionQueue);
    if (!questionEvents.empty())
        notify(AppStateField::questionQueue);
    if (!hideMode) {
        const auto parent = sessions_.find(*to);
        if (parent != sessions_.end() && parent->second.subagents.contains(agentKey))
            markMergedSubagentWaiting(*to, agentKey, AgentActivity::needsInput);
    }
    if (dismissedPermissionSessionIds_.erase(from) > 0) {
        dismissedPermissionSessionIds_.insert(*to);
        notify(AppStateField::dismissedPermissionSessionIds);
    }
    log("AppState", "↪︎ held asks carried reason=fold from=" + from + " to=" + *to +
                        " permissions=" + std::to_string(permissionEvents.size()) +
                        " questions=" + std::to_string(questionEvents.size()));
    return true;
}

std::optional<std::pair<std::string, HookEvent>> AppState::foldedAskWayHome(const HookEvent& event,
                                                                            const std::string& leavingCard) {
    const auto asker = StatusDriverRouting::foldedAsker(event);
    if (!asker || asker->empty())
        return std::nullopt;
    auto own = StatusDriverRouting::unfoldedChildEvent(event);
    if (!own)
        return std::nullopt;
    // A child that has exited no longer waits for the answer: its ask goes with the card.
    if (const auto pid = ClaudeChildChannel::hookProcessId(*own);
        pid && !claude_->children().processFacts().live(*pid))
        return std::nullopt;
    if (auto adopted = claude_->carriers().adoptedEvent(*own))
        own = std::move(adopted);
    if (PanelPromptAnswers::requestSessionId(*own) == leavingCard)
        return std::nullopt;
    return std::pair{*asker, std::move(*own)};
}

void AppStateDriverHost::driverCarryForeignAsks(const std::string& leavingCard) {
    const auto foldedHere = [&](const HookEvent& event) {
        return PanelPromptAnswers::requestSessionId(event) == leavingCard &&
               StatusDriverRouting::isFoldedChild(event);
    };
    const bool anyFolded =
        std::ranges::any_of(state_.permissionQueue_,
                            [&](const auto& ask) { return foldedHere(ask.event()); }) ||
        std::ranges::any_of(state_.questionQueue_, [&](const auto& ask) { return foldedHere(ask.event()); });
    if (!anyFolded)
        return;

    const auto leaving = state_.sessions_.find(leavingCard);
    std::string parentSessionID = leavingCard;
    std::vector<OpenPrompt> leavingPrompts;
    if (leaving != state_.sessions_.end()) {
        if (leaving->second.providerSessionId)
            parentSessionID = *leaving->second.providerSessionId;
        leavingPrompts = leaving->second.openPrompts;
    }

    struct Carried {
        std::string promptId;
        PromptKind kind;
        std::string child;
        HookEvent event;
    };
    std::vector<Carried> carried;
    for (auto& request : state_.permissionQueue_) {
        if (!foldedHere(request.event()))
            continue;
        auto home = state_.foldedAskWayHome(request.event(), leavingCard);
        if (!home)
            continue;
        request = PermissionRequest(home->second, request.continuation(), request.promptId(),
                                    request.allowsPersistentApproval(), request.persistenceFailed());
        carried.push_back({request.promptId(), PromptKind::permission, home->first, std::move(home->second)});
    }
    for (auto& question : state_.questionQueue_) {
        if (question.hookChannel() == nullptr || !foldedHere(question.event()))
            continue;
        auto home = state_.foldedAskWayHome(question.event(), leavingCard);
        if (!home)
            continue;
        QuestionPayload shown = question.question();
        if (question.askUserQuestionState() && !question.askUserQuestionState()->items.empty())
            shown = question.askUserQuestionState()->items.front().payload;
        question = QuestionRequest(home->second, std::move(shown), question.resolution(), question.promptId(),
                                   question.isFromPermission(), question.askUserQuestionState());
        carried.push_back({question.promptId(), PromptKind::question, home->first, std::move(home->second)});
    }
    if (carried.empty())
        return;
    state_.notify(AppStateField::permissionQueue);
    state_.notify(AppStateField::questionQueue);

    const bool permissionsDismissed = state_.dismissedPermissionSessionIds_.contains(leavingCard);
    for (const Carried& ask : carried) {
        const std::string childCard = PanelPromptAnswers::requestSessionId(ask.event);
        state_.claude_->children().stores().foldedChildren.erase(ask.child);
        state_.codexExecChildren_->forgetFold(ask.child);
        state_.claude_->children().markOrphan(childCard, parentSessionID);

        // Resolving the prompt on the leaving card ends its draft and dismissal; both are read first and
        // put back under the child's card.
        const auto draftKey = state_.promptDrafts_.key(ask.promptId);
        const auto draft = state_.promptDrafts_.draft(ask.promptId);
        const bool questionDismissed = state_.dismissedQuestionPromptIds_.contains(ask.promptId);
        OpenPrompt reopened{ask.promptId, ask.kind, PromptOrigin::socket, state_.clock_()};
        for (const OpenPrompt& prompt : leavingPrompts) {
            if (prompt.id == ask.promptId) {
                reopened.kind = prompt.kind;
                reopened.openedAt = prompt.openedAt;
                break;
            }
        }
        promptInput(StatusInput::promptResolved(ask.promptId), leavingCard);
        carriedAskDoor(ask.event, reopened);

        if (draftKey) {
            const std::string kind =
                enumFromRaw<PromptKind>(draftKey->kind) ? draftKey->kind : std::string(rawValue(ask.kind));
            const PromptDraftKey moved{childCard, kind, draftKey->discriminator};
            state_.promptDrafts_.bind(ask.promptId, moved);
            if (draft) {
                if (draft->isEmpty())
                    state_.promptDrafts_.drafts.erase(moved);
                else
                    state_.promptDrafts_.drafts[moved] = *draft;
            }
        }
        if (questionDismissed) {
            state_.dismissedQuestionPromptIds_.insert(ask.promptId);
            state_.notify(AppStateField::dismissedQuestionPromptIds);
        }
        if (permissionsDismissed) {
            state_.dismissedPermissionSessionIds_.insert(childCard);
            state_.notify(AppStateField::dismissedPermissionSessionIds);
        }
    }
    if (state_.surface_.isCard() && state_.surface_.sessionId() == leavingCard &&
        !state_.holdsHeldAsks(leavingCard))
        driverSessionLeavingSurface(leavingCard);
    driverLog("↪︎ held asks carried reason=parent-leaving from=" + leavingCard +
                  " asks=" + std::to_string(carried.size()),
              StatusDriverLogCategory::appState);
}

void AppState::transferUnseenFailure(const std::string& from, const std::string& to) {
    if (from == to)
        return;
    const auto source = sessions_.find(from);
    if (source == sessions_.end() || !source->second.holdsUnseenFailure() || !source->second.failure)
        return;
    const FailureInfo failure = *source->second.failure;
    if (!sessions_.contains(to))
        return;
    updateSessions([&](SessionMap& sessions) {
        (void)statusEngine_.apply(StatusInput::failureDetected(failure, false), sessions.at(to));
    });
}

void AppState::acknowledgeFailureBeforeHiding(const std::string& sessionId) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || !card->second.failure)
        return;
    updateSessions([&](SessionMap& sessions) {
        (void)statusEngine_.apply(StatusInput::failureAcknowledged(), sessions.at(sessionId));
    });
}

} // namespace vidav
