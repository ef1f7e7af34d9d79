// What the user does to a card directly: archive it, bring it back, delete an archived card, tick it done by
// hand, and dismiss a card that waits for an answer.
#pragma once

#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusDriverRemoval.h"

namespace vidav {

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::archiveCard(const std::string& sessionId) {
    const auto found = sessions().find(sessionId);
    // A card that waits for an answer cannot be put away.
    if (found == sessions().end() || found->second.status == AgentActivity::needsInput ||
        found->second.archived)
        return false;
    driverLog("archive session=" + sessionId, StatusDriverLogCategory::cardActions);
    promptInput(StatusInput::sessionArchived(), sessionId);
    return true;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::unarchiveCard(const std::string& sessionId) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end() || !found->second.archived)
        return false;
    driverLog("unarchive session=" + sessionId, StatusDriverLogCategory::cardActions);
    promptInput(StatusInput::sessionUnarchived(), sessionId);
    return true;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::removeArchivedCard(const std::string& sessionId,
                                            const std::function<void(const std::string&)>& beforeRemoval) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end() || !found->second.archived)
        return;
    driverLog("remove archived session=" + sessionId, StatusDriverLogCategory::cardActions);
    if (beforeRemoval)
        beforeRemoval(sessionId);
    removeSession(sessionId, StatusRemovalReason::archiveRemoved);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::toggleCardDone(const std::string& sessionId) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end())
        return false;
    SessionSnapshot& card = found->second;
    const bool was = card.manuallyDone;
    card.manuallyDone = !was;
    // Ticking overrides an earlier veto; taking the tick away takes the seal it gave with it.
    if (was)
        card.exitSealed = false;
    else
        card.sealVetoed = false;
    return true;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::dismissNeedsYou(const std::string& sessionId) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end() || found->second.status != AgentActivity::needsInput)
        return;
    const std::size_t openCount = found->second.openPrompts.size();
    const auto ofCard = [&](const HookEvent& event) {
        return status_driver_detail::ofSessionOrDefault(event, sessionId);
    };

    // Taken out of the queues before any channel hears of it, so no answer can find them still queued.
    std::vector<Question> questions;
    std::vector<Question> keptQuestions;
    for (Question& question : questionQueue())
        (ofCard(question.event()) ? questions : keptQuestions).push_back(std::move(question));
    questionQueue() = std::move(keptQuestions);
    for (const Question& question : questions) {
        if (question.isCodexCLI()) {
            codexCLIAbandon(question.promptId());
        } else if (question.isCodexAppServer()) {
            driverLog("↩︎ question no-decision reason=dismissNeedsYou(codexAppServer) session=" +
                          sessionId + " promptId=" + question.promptId(),
                      StatusDriverLogCategory::appState);
        } else {
            driverLog("↩︎ question no-decision reason=dismissNeedsYou session=" + sessionId +
                          " promptId=" + question.promptId(),
                      StatusDriverLogCategory::appState);
            answerQuestion(question, StatusReplies::noDecision);
        }
    }

    std::vector<Permission> permissions;
    std::vector<Permission> keptPermissions;
    for (Permission& request : permissionQueue())
        (ofCard(request.event()) ? permissions : keptPermissions).push_back(std::move(request));
    permissionQueue() = std::move(keptPermissions);
    for (const Permission& request : permissions) {
        driverLog("↩︎ permission no-decision reason=dismissNeedsYou session=" + sessionId +
                      " toolUseId=" + request.toolUseId().value_or("nil") +
                      " tool=" + request.event().toolName.value_or("nil"),
                  StatusDriverLogCategory::appState);
        answerPermission(request, StatusReplies::noDecision);
    }

    driverPermissionsDrained(sessionId);
    promptInput(StatusInput::needsYouDismissed(), sessionId);
    const std::size_t taken = questions.size() + permissions.size();
    driverLog("↩︎ needs-you dismissed reason=userDismiss session=" + sessionId +
                  " queued=" + std::to_string(taken) + " open=" + std::to_string(openCount),
              StatusDriverLogCategory::appState);
    if (taken > 0)
        driverShowNextPending();
    driverRefresh();
}

} // namespace vidav
