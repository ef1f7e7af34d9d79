#include "ZovirOrez/Claudechat/ClaudechatState.h"

#include "ZovirOrez/Claudechat/VirareAuditState.h"

namespace vidav::ClaudechatState {

std::optional<std::string> sanitizedTitle(std::string_view title) {
    return VirareAuditState::sanitizedQuestionHeader(title);
}

} // namespace vidav::ClaudechatState
