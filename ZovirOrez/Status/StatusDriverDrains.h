// The status driver's shared rules for asks and its clock: the id of a new ask, the two drains that give a
// session's queued asks up on their channels, the protected asks sweeps must spare, and the periodic tick.
#pragma once

#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Status/StatusTickFingerprint.h"

#include <algorithm>
#include <utility>

namespace vidav {

namespace status_driver_detail {

/// A request belongs to a session only when its event names that session.
inline bool strictlyOfSession(const HookEvent& event, const std::string& sessionId) {
    return event.sessionId == sessionId;
}

/// A request whose event names no session belongs to the session "default".
inline bool ofSessionOrDefault(const HookEvent& event, const std::string& sessionId) {
    return event.sessionId.value_or("default") == sessionId;
}

} // namespace status_driver_detail

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::string StatusDriver<P, Q>::promptId(const std::optional<std::string>& connectionPromptId,
                                         const HookEvent& event, PromptKind kind,
                                         const std::string& sessionId) {
    if (connectionPromptId && !connectionPromptId->empty())
        return *connectionPromptId;
    if (event.toolUseId && !event.toolUseId->empty())
        return *event.toolUseId;
    return "legacy:" + std::string(rawValue(kind)) + ":" + sessionId;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::drainPermissions(const std::string& sessionId,
                                          const std::optional<std::string>& promptId,
                                          const std::string& reason, const std::set<std::string>& sparing,
                                          bool answeringProtected) {
    driverPermissionsDrained(sessionId);
    std::vector<std::string> resolved;
    std::vector<Permission> kept;
    std::vector<Permission>& queue = permissionQueue();
    for (Permission& request : queue) {
        const HookEvent& event = request.event();
        const bool drains = status_driver_detail::strictlyOfSession(event, sessionId) &&
                            (!promptId || request.promptId() == *promptId) &&
                            !sparing.contains(request.promptId()) &&
                            (answeringProtected || !CodexTerminalRule::isProtectedAsk(event.rawJSON));
        if (!drains) {
            kept.push_back(std::move(request));
            continue;
        }
        driverLog("permission deny reason=drainPermissions(" + reason + ") session=" + sessionId +
                      " toolUseId=" + request.toolUseId().value_or("nil") +
                      " tool=" + event.toolName.value_or("nil"),
                  StatusDriverLogCategory::appState);
        answerPermission(request, StatusReplies::deny);
        resolved.push_back(request.promptId());
    }
    queue = std::move(kept);
    for (const std::string& id : resolved)
        promptInput(StatusInput::promptResolved(id), sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::drainQuestions(const std::string& sessionId,
                                        const std::optional<std::string>& promptId, const std::string& reason,
                                        QuestionDrainDisposition disposition,
                                        const std::set<std::string>& sparing, bool answeringProtected) {
    const auto matches = [&](const Question& question) {
        return status_driver_detail::strictlyOfSession(question.event(), sessionId) &&
               !sparing.contains(question.promptId()) && (!promptId || question.promptId() == *promptId);
    };
    std::vector<Question>& queue = questionQueue();
    if (disposition == QuestionDrainDisposition::requeue) {
        if (std::none_of(queue.begin(), queue.end(), matches))
            return;
        std::vector<Question> others;
        std::vector<Question> moved;
        for (Question& question : queue)
            (matches(question) ? moved : others).push_back(std::move(question));
        for (Question& question : moved)
            others.push_back(std::move(question));
        queue = std::move(others);
        return;
    }
    std::vector<std::string> resolved;
    std::vector<Question> kept;
    for (Question& question : queue) {
        if (!matches(question) || (!answeringProtected && isProtectedQuestion(question))) {
            kept.push_back(std::move(question));
            continue;
        }
        resolved.push_back(question.promptId());
        abandonQuestion(question, sessionId, reason);
    }
    queue = std::move(kept);
    for (const std::string& id : resolved)
        promptInput(StatusInput::promptResolved(id), sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::isProtectedQuestion(const Question& question) {
    if (question.isCodexAppServer() || question.isCodexCLI())
        return false;
    return CodexTerminalRule::isProtectedAsk(question.event().rawJSON);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::set<std::string> StatusDriver<P, Q>::protectedAskPromptIds(const std::string& sessionId) {
    std::set<std::string> ids;
    for (const Permission& request : permissionQueue())
        if (status_driver_detail::ofSessionOrDefault(request.event(), sessionId) &&
            CodexTerminalRule::isProtectedAsk(request.event().rawJSON))
            ids.insert(request.promptId());
    for (const Question& question : questionQueue())
        if (status_driver_detail::ofSessionOrDefault(question.event(), sessionId) &&
            isProtectedQuestion(question))
            ids.insert(question.promptId());
    return ids;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::holdsProtectedAsks(const std::string& sessionId) {
    return !protectedAskPromptIds(sessionId).empty();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
std::set<std::string> StatusDriver<P, Q>::nativeChannelQuestionPromptIds(const std::string& sessionId) {
    std::set<std::string> ids;
    for (const Question& question : questionQueue())
        if (status_driver_detail::ofSessionOrDefault(question.event(), sessionId) &&
            (question.isCodexCLI() || question.isCodexAppServer()))
            ids.insert(question.promptId());
    return ids;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::resolveOpenPrompts(PromptKind kind, const std::string& sessionId,
                                            const std::set<std::string>& sparing) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end())
        return;
    std::vector<std::string> ids;
    for (const OpenPrompt& prompt : found->second.openPrompts)
        if (prompt.kind == kind && !sparing.contains(prompt.id))
            ids.push_back(prompt.id);
    for (const std::string& id : ids)
        promptInput(StatusInput::promptResolved(id), sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::shouldSuppressClosedSubagentUI(const std::string& sessionId,
                                                        const std::optional<std::string>& agentId) {
    const auto found = sessions().find(sessionId);
    return found != sessions().end() && found->second.closedSubagentIds.contains(agentId.value_or(sessionId));
}

template <StatusDriverPermission P, StatusDriverQuestion Q> void StatusDriver<P, Q>::advanceStatusClock() {
    // Read without counting as a write: a tick that changes no card tells the observers nothing.
    for (const std::string& key : tickCandidates()) {
        // An earlier card's effects may have removed this one.
        const auto found = storedSessions().find(key);
        if (found == storedSessions().end())
            continue;
        SessionSnapshot card = found->second;
        const StatusTickFingerprint before(card);
        const std::vector<SideEffect> effects = statusEngine().apply(StatusInput::tick(key), card);
        // A tick that moved only time stamps is not kept: stored cards change when something visible did.
        if (StatusTickFingerprint(card) != before)
            commitTick(card, key);
        for (const SideEffect& effect : effects)
            executeEffect(effect, key);
    }
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::abandonQuestionOnItsChannel(const Question& question, const std::string& sessionId,
                                                     const std::string& reason) {
    if (question.isCodexAppServer()) {
        resolveCodexAppServerQuestion(question, std::nullopt);
    } else if (question.isCodexCLI()) {
        codexCLIAbandon(question.promptId());
    } else if (question.isFromPermission()) {
        answerQuestion(question, StatusReplies::deny);
        driverLog("permission deny reason=drainQuestions(" + reason + ") session=" + sessionId +
                      " tool=AskUserQuestion",
                  StatusDriverLogCategory::appState);
    } else {
        answerQuestion(question, StatusReplies::noDecision);
    }
}

} // namespace vidav
