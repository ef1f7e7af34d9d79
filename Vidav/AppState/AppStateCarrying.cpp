#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/Codex/HeldAskCarry.h"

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
        if (requestSessionId(event) != from)
            continue;
        auto rewritten = HeldAskCarry::carried(event, *to, agentKey, hideMode);
        if (!rewritten)
            return false;
        permissionEvents.emplace(index, std::move(*rewritten));
    }
    std::map<std::size_t, HookEvent> questionEvents;
    for (std::size_t index = 0; index < questionQueue_.size(); ++index) {
        const QuestionRequest& question = questionQueue_[index];
        if (requestSessionId(question.event()) != from)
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

bool AppState::showsCodexAppAsk(const std::string& sessionId) const {
    const auto asks = codexAppAsks_.find(sessionId);
    return asks != codexAppAsks_.end() && !asks->second.empty();
}

} // namespace vidav
