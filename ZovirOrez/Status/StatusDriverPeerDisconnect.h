// Peer disconnect: the agent's side closed a held ask's connection before the user answered, so the ask is
// withdrawn from its queue and its card.
#pragma once

#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusReplies.h"

#include <algorithm>
#include <utility>

namespace vidav {

namespace status_driver_detail {

inline constexpr std::string_view peerDisconnectReason = "peer-disconnect";
/// The hook server gives every held connection a prompt id of its own with this prefix.
inline constexpr std::string_view connectionPromptIdPrefix = "conn:";

} // namespace status_driver_detail

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::handlePeerDisconnect(const std::string& sessionId,
                                              const std::optional<std::string>& promptId) {
    const std::string reason(status_driver_detail::peerDisconnectReason);
    const auto ofSessionWithPrompt = [&](const auto& request, const std::string& session) {
        return status_driver_detail::strictlyOfSession(request.event(), session) &&
               (!promptId || request.promptId() == *promptId);
    };
    const auto holds = [&](const std::string& session) {
        const auto matches = [&](const auto& request) { return ofSessionWithPrompt(request, session); };
        return std::any_of(permissionQueue().begin(), permissionQueue().end(), matches) ||
               std::any_of(questionQueue().begin(), questionQueue().end(), matches);
    };

    std::string session = sessionId;
    std::vector<std::string> disconnected;
    // A session-less ask is withdrawn by its connection's id alone: no session matches it strictly.
    bool sessionless = false;
    if (!promptId) {
        if (!holds(sessionId))
            return;
        if (const auto card = sessions().find(sessionId); card != sessions().end()) {
            for (const OpenPrompt& open : card->second.openPrompts)
                if (open.origin == PromptOrigin::socket)
                    disconnected.push_back(open.id);
        }
    } else {
        if (!holds(sessionId)) {
            const auto carrying = [&](const auto& request) {
                return request.promptId() == *promptId && request.event().sessionId;
            };
            const auto& permissions = permissionQueue();
            const auto& questions = questionQueue();
            if (const auto found = std::find_if(permissions.begin(), permissions.end(), carrying);
                found != permissions.end())
                session = *found->event().sessionId;
            else if (const auto asked = std::find_if(questions.begin(), questions.end(), carrying);
                     asked != questions.end())
                session = *asked->event().sessionId;
        }
        if (!holds(session)) {
            sessionless = promptId->starts_with(status_driver_detail::connectionPromptIdPrefix) &&
                          holdsSessionlessAsk(*promptId);
            if (!sessionless)
                return;
            session = "default";
        }
        disconnected.push_back(*promptId);
    }

    for (const std::string& id : disconnected)
        promptInput(StatusInput::promptSocketDisconnected(id), session);
    if (sessionless) {
        withdrawSessionlessAsk(*promptId, reason);
    } else {
        drainQuestions(session, promptId, reason, QuestionDrainDisposition::resolve, {}, true);
        drainPermissions(session, promptId, reason, {}, true);
    }
    if (const auto card = sessions().find(session);
        card != sessions().end() && card->second.status != AgentActivity::needsInput) {
        card->second.currentTool.reset();
        card->second.toolDescription.reset();
    }
    driverShowNextPending();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::holdsSessionlessAsk(const std::string& promptId) {
    const auto matches = [&](const auto& request) {
        return !request.event().sessionId && request.promptId() == promptId;
    };
    return std::any_of(permissionQueue().begin(), permissionQueue().end(), matches) ||
           std::any_of(questionQueue().begin(), questionQueue().end(), matches);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::withdrawSessionlessAsk(const std::string& promptId, const std::string& reason) {
    const std::string session = "default";
    const auto matches = [&](const auto& request) {
        return !request.event().sessionId && request.promptId() == promptId;
    };
    // The same order, replies and log line as the two drains: questions first, then permissions.
    std::vector<Question>& questions = questionQueue();
    if (const auto found = std::find_if(questions.begin(), questions.end(), matches);
        found != questions.end()) {
        const Question question = std::move(*found);
        questions.erase(found);
        abandonQuestion(question, session, reason);
        promptInput(StatusInput::promptResolved(question.promptId()), session);
    }
    driverPermissionsDrained(session);
    std::vector<Permission>& permissions = permissionQueue();
    if (const auto found = std::find_if(permissions.begin(), permissions.end(), matches);
        found != permissions.end()) {
        const Permission request = std::move(*found);
        permissions.erase(found);
        driverLog("permission deny reason=drainPermissions(" + reason + ") session=" + session +
                      " toolUseId=" + request.toolUseId().value_or("nil") +
                      " tool=" + request.event().toolName.value_or("nil"),
                  StatusDriverLogCategory::appState);
        answerPermission(request, StatusReplies::deny);
        promptInput(StatusInput::promptResolved(request.promptId()), session);
    }
}

} // namespace vidav
