#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Claudechat/VirareCloudTask.h"

#include <algorithm>

namespace vidav {

std::optional<std::string> AppState::childTaskWaitHintKey(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.status != AgentActivity::needsInput)
        return std::nullopt;
    const auto& prompts = card->second.openPrompts;
    if (std::ranges::any_of(prompts, [](const OpenPrompt& p) { return p.origin == PromptOrigin::childTask; }))
        return "claude_parked_job_hint";
    return std::nullopt;
}

std::optional<std::string> AppState::claudechatPermissionAnswerHintKey(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.status != AgentActivity::needsInput)
        return std::nullopt;
    const auto holds = [&](std::string_view id) {
        return std::ranges::any_of(card->second.openPrompts, [&](const OpenPrompt& p) { return p.id == id; });
    };
    const std::string legacy = SessionSnapshot::legacyPromptId(PromptKind::permission, sessionId);
    bool answeredThere = false;
    if (card->second.source == "claudechat")
        answeredThere = holds(legacy) || holds(std::string("claudechat-store:question:") + sessionId) ||
                        holds(std::string("claudechat-store:permission:") + sessionId);
    else if (VirareCloudTask::isCardId(sessionId))
        answeredThere = holds(legacy);
    if (answeredThere)
        return "claudechat_permission_answer_hint";
    return std::nullopt;
}

} // namespace vidav
