// Whether a card's identity line names the session beside its workspace, and the spoken form of that pair.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::AskRowCaption {

/// The title, trimmed of spaces and tabs, when it says more than the workspace label `slug` (stripped as
/// drawn, compared ignoring case); nothing without a slug, or when either is blank.
[[nodiscard]] std::optional<std::string> sessionName(const std::optional<std::string>& slug,
                                                     std::string_view title);
/// "label · name" when there is a session name, else `title` as given.
[[nodiscard]] std::string spoken(const std::optional<std::string>& slug, std::string_view title);

} // namespace vidav::AskRowCaption
