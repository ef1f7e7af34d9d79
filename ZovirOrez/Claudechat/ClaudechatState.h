// The desktop chat app's state as the cards use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::ClaudechatState {

/// A conversation title fit to show, cleaned as every label from the chat app is
/// (`VirareAuditState::sanitizedQuestionHeader`); absent when nothing is left.
[[nodiscard]] std::optional<std::string> sanitizedTitle(std::string_view title);

} // namespace vidav::ClaudechatState
