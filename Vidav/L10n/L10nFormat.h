// Filling the placeholders of a localised template: "%@" and "%d" take the next argument, "%1$@" and "%1$d"
// name theirs, "%%" is a percent sign. Every argument arrives as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::L10nFormat {

/// One placeholder: the 1-based argument it takes and its conversion ('@' or 'd').
struct Placeholder {
    int argument = 0;
    char conversion = '@';
    auto operator<=>(const Placeholder&) const = default;
};

/// The placeholders of `text` in order, or absent when one is broken (an unknown conversion, a "%" at the
/// end, a position of 0 or without digits).
[[nodiscard]] std::optional<std::vector<Placeholder>> placeholders(std::string_view text);

/// `text` with every placeholder replaced by its argument, or absent when a placeholder is broken or takes an
/// argument past the end of `arguments`.
[[nodiscard]] std::optional<std::string> format(std::string_view text,
                                                const std::vector<std::string>& arguments);

} // namespace vidav::L10nFormat
