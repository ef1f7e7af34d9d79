#include "ZovirOrez/Claudechat/ClaudechatState.h"

#include "ZovirOrez/Claudechat/VirareAuditState.h"

namespace vidav::ClaudechatState {

ClaudechatDerivedState derive(const DecodedConversation& conversation) {
    const auto activity = [&] {
        if (conversation.awaitingInput)
            return ClaudechatActivity::needsYou(*conversation.awaitingInput);
        if (conversation.isRunning)
            return ClaudechatActivity::working();
        if (conversation.lastMessageRole != MessageRole::assistant)
            return ClaudechatActivity::idle();
        if (conversation.lastMessageComplete)
            return ClaudechatActivity::yourTurn(conversation.endsWithQuestion);
        return ClaudechatActivity::working();
    }();
    return {activity, conversation.title};
}

std::optional<std::string> sanitizedTitle(std::string_view title) {
    return VirareAuditState::sanitizedQuestionHeader(title);
}

} // namespace vidav::ClaudechatState
