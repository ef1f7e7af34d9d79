// The user's answers to queued asks: approve, deny, answer, answer several, skip and dismiss. Each finds its
// request, takes it out of its queue, hands the reply to the channel that owes it, tells the engine the
// prompt ended, settles the merged subagent and lets the host show the next ask, in that order.
#pragma once

#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusDriverPromptDoors.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusReplies.h"

#include <algorithm>
#include <iterator>

namespace vidav {

namespace status_driver_detail {

/// The session an answer speaks for: the request's, or "default" for a request that names none.
inline std::string answerSessionId(const HookEvent& event) {
    return event.sessionId.value_or("default");
}

/// The key of a one-text answer: the question's header, else "answer".
inline std::string defaultAnswerKey(const QuestionPayload& question) {
    return question.header.value_or("answer");
}

/// The k-th pair answers the k-th item; a later item with the same key replaces the earlier answer, and the
/// key keeps its first place.
inline AskUserQuestionAnswers pairedAnswers(const AskUserQuestionState& state,
                                            const StatusDriverAnswerPairs& pairs) {
    AskUserQuestionAnswers answers;
    const std::size_t count = std::min(state.items.size(), pairs.size());
    for (std::size_t index = 0; index < count; ++index) {
        const std::string& key = state.items[index].answerKey;
        const auto existing = std::find_if(answers.begin(), answers.end(),
                                           [&](const auto& entry) { return entry.first == key; });
        if (existing != answers.end())
            existing->second = pairs[index].answer;
        else
            answers.emplace_back(key, pairs[index].answer);
    }
    return answers;
}

inline StatusDriverAnswers codexAnswers(const AskUserQuestionAnswers& answers) {
    StatusDriverAnswers map;
    for (const auto& [key, answer] : answers)
        map[key] = {answer};
    return map;
}

} // namespace status_driver_detail

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::optional<std::size_t>
StatusDriver<P, Q>::queuedPermissionIndex(const std::optional<std::string>& promptId) {
    const auto& queue = permissionQueue();
    if (!promptId)
        return queue.empty() ? std::nullopt : std::optional<std::size_t>(0);
    const auto found = std::find_if(queue.begin(), queue.end(), [&](const Permission& request) {
        return request.promptId() == *promptId;
    });
    if (found == queue.end())
        return std::nullopt;
    return static_cast<std::size_t>(std::distance(queue.begin(), found));
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::optional<std::size_t>
StatusDriver<P, Q>::queuedQuestionIndex(const std::optional<std::string>& promptId) {
    const auto& queue = questionQueue();
    if (!promptId)
        return queue.empty() ? std::nullopt : std::optional<std::size_t>(0);
    const auto found = std::find_if(queue.begin(), queue.end(), [&](const Question& question) {
        return question.promptId() == *promptId;
    });
    if (found == queue.end())
        return std::nullopt;
    return static_cast<std::size_t>(std::distance(queue.begin(), found));
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::endAnsweredPrompt(const std::string& promptId, const std::string& sessionId) {
    promptInput(StatusInput::humanAnswered(), sessionId);
    promptInput(StatusInput::promptResolved(promptId), sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::approvePermission(bool always, const std::optional<std::string>& promptId) {
    const std::optional<std::size_t> index = queuedPermissionIndex(promptId);
    if (!index)
        return;
    const Permission& request = permissionQueue()[*index];
    if (always && StatusDriverRouting::isCodexEvent(request.event())) {
        // The rule is written first; the answer waits for its result, which may come after other answers.
        // A copy of the event: a result handed back at once may already have taken the request away.
        const HookEvent event = request.event();
        persistCodexAlwaysAllowRule(
            event, [this, id = request.promptId()](bool stored) { finishCodexAlwaysAllow(id, stored); });
        return;
    }
    answerApproval(*index, always);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::finishCodexAlwaysAllow(const std::string& promptId, bool stored) {
    const std::optional<std::size_t> index = queuedPermissionIndex(promptId);
    if (!index)
        return;
    if (stored) {
        answerApproval(*index, true);
        return;
    }
    // The agent keeps waiting: the user may still approve once or deny.
    const bool canPersist = canPersistCodexAlwaysAllowRule(HookEvent(permissionQueue()[*index].event()));
    if (const std::optional<std::size_t> current = queuedPermissionIndex(promptId)) {
        Permission& queued = permissionQueue()[*current];
        queued.setPersistenceFailed(true);
        queued.setAllowsPersistentApproval(canPersist);
    }
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::answerApproval(std::size_t index, bool always) {
    const Permission request = permissionQueue()[index];
    const HookEvent& event = request.event();
    permissionQueue().erase(permissionQueue().begin() + static_cast<std::ptrdiff_t>(index));
    const std::string sessionId = status_driver_detail::answerSessionId(event);
    driverPermissionsDrained(sessionId);
    answerPermission(request, StatusReplies::approval(event, always));
    endAnsweredPrompt(request.promptId(), sessionId);
    resolveMergedSubagentAfterUI(sessionId, event.agentId, AgentActivity::working, false, event.toolName,
                                 false, StatusDriverRouting::isHiddenSubsessionAsk(event));
    driverShowNextPending();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::denyPermission(const std::optional<std::string>& promptId) {
    const std::optional<std::size_t> index = queuedPermissionIndex(promptId);
    if (!index)
        return;
    const Permission request = permissionQueue()[*index];
    const HookEvent& event = request.event();
    permissionQueue().erase(permissionQueue().begin() + static_cast<std::ptrdiff_t>(*index));
    const std::string sessionId = status_driver_detail::answerSessionId(event);
    driverPermissionsDrained(sessionId);
    answerPermission(request, StatusReplies::deny);
    endAnsweredPrompt(request.promptId(), sessionId);
    resolveMergedSubagentAfterUI(sessionId, event.agentId, AgentActivity::working, true, std::nullopt, true,
                                 StatusDriverRouting::isHiddenSubsessionAsk(event));
    driverRepointActiveSession(sessionId);
    driverShowNextPending();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::answerQuestion(const std::string& text, const std::optional<std::string>& promptId) {
    const std::optional<std::size_t> index = queuedQuestionIndex(promptId);
    if (!index)
        return;
    const Question question = questionQueue()[*index];
    const std::optional<AskUserQuestionState>& state = question.askUserQuestionState();
    if (question.isCodexCLI()) {
        if (state && state->items.size() == 1)
            answerQuestionMulti({{question.question().question, text}}, question.promptId());
        return;
    }
    // Structured questions that go back as a permission or to the app-server take only the multi answer.
    if (state && (question.isFromPermission() || question.isCodexAppServer()))
        return;
    const HookEvent& event = question.event();
    const std::string sessionId = status_driver_detail::answerSessionId(event);
    const std::string key = status_driver_detail::defaultAnswerKey(question.question());
    questionQueue().erase(questionQueue().begin() + static_cast<std::ptrdiff_t>(*index));
    if (question.isCodexAppServer()) {
        resolveCodexAppServerQuestion(question, StatusDriverAnswers{{key, {text}}});
        endAnsweredPrompt(question.promptId(), sessionId);
        driverShowNextPending();
        driverRefresh();
        return;
    }
    const std::string reply =
        question.isFromPermission()
            ? StatusReplies::askUserQuestionAllow(StatusReplies::askUserQuestionUpdatedInput(
                  event, {{key, text}}, text, status_driver_detail::askedQuestions(event)))
            : StatusReplies::notificationAnswer(text);
    answerQuestion(question, reply);
    endAnsweredPrompt(question.promptId(), sessionId);
    resolveMergedSubagentAfterUI(sessionId, event.agentId, AgentActivity::working, false, std::nullopt, false,
                                 StatusDriverRouting::isHiddenSubsessionAsk(event));
    driverShowNextPending();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::answerQuestionMulti(const StatusDriverAnswerPairs& pairs,
                                             const std::optional<std::string>& promptId) {
    const std::optional<std::size_t> index = queuedQuestionIndex(promptId);
    if (!index)
        return;
    const Question question = questionQueue()[*index];
    const std::optional<AskUserQuestionState>& state = question.askUserQuestionState();
    const std::string firstAnswer = pairs.empty() ? std::string() : pairs.front().answer;
    const std::string key = status_driver_detail::defaultAnswerKey(question.question());
    if (question.isCodexCLI()) {
        // The command-line controller keeps its own entry and retires it once Codex confirms the answer.
        codexCLISubmit(
            state ? status_driver_detail::codexAnswers(status_driver_detail::pairedAnswers(*state, pairs))
                  : StatusDriverAnswers{},
            question.promptId());
        return;
    }
    const AskUserQuestionAnswers answers = state ? status_driver_detail::pairedAnswers(*state, pairs)
                                                 : AskUserQuestionAnswers{{key, firstAnswer}};
    const HookEvent& event = question.event();
    const std::string sessionId = status_driver_detail::answerSessionId(event);
    questionQueue().erase(questionQueue().begin() + static_cast<std::ptrdiff_t>(*index));
    if (question.isCodexAppServer()) {
        resolveCodexAppServerQuestion(question, status_driver_detail::codexAnswers(answers));
        endAnsweredPrompt(question.promptId(), sessionId);
        driverShowNextPending();
        driverRefresh();
        return;
    }
    const std::string reply =
        question.isFromPermission()
            ? StatusReplies::askUserQuestionAllow(StatusReplies::askUserQuestionUpdatedInput(
                  event, answers, pairs.empty() ? std::nullopt : std::optional<std::string>(firstAnswer),
                  status_driver_detail::askedQuestions(event)))
            : StatusReplies::notificationAnswer(firstAnswer);
    answerQuestion(question, reply);
    endAnsweredPrompt(question.promptId(), sessionId);
    resolveMergedSubagentAfterUI(sessionId, event.agentId, AgentActivity::working, false, std::nullopt, false,
                                 StatusDriverRouting::isHiddenSubsessionAsk(event));
    driverShowNextPending();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::skipQuestion(const std::optional<std::string>& promptId) {
    const std::optional<std::size_t> index = queuedQuestionIndex(promptId);
    if (!index)
        return;
    const Question question = questionQueue()[*index];
    if (question.isCodexCLI()) {
        codexCLIReturnToCodex(question.promptId());
        return;
    }
    const HookEvent& event = question.event();
    const std::string sessionId = status_driver_detail::answerSessionId(event);
    questionQueue().erase(questionQueue().begin() + static_cast<std::ptrdiff_t>(*index));
    if (question.isCodexAppServer())
        resolveCodexAppServerQuestion(question, std::nullopt);
    else
        answerQuestion(question, question.isFromPermission() ? StatusReplies::deny
                                                             : StatusReplies::notificationSkipped);
    // Skipping is no answer from the human.
    promptInput(StatusInput::promptResolved(question.promptId()), sessionId);
    resolveMergedSubagentAfterUI(sessionId, event.agentId, AgentActivity::working, true, std::nullopt, false,
                                 StatusDriverRouting::isHiddenSubsessionAsk(event));
    driverShowNextPending();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::dismissQuestionPrompt(const std::optional<std::string>& promptId) {
    const std::optional<std::size_t> index = queuedQuestionIndex(promptId);
    if (!index)
        return;
    const Question question = questionQueue()[*index];
    driverQuestionDismissed(true, question.promptId());
    drainQuestions(status_driver_detail::answerSessionId(question.event()), question.promptId(),
                   "ui-dismissal", QuestionDrainDisposition::requeue, {}, false);
    clearPromptEngagement(question.promptId());
    driverShowNextPending();
    driverRefresh();
}

} // namespace vidav
