#include "Vidav/Panel/ToolNameDisplay.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace vidav::ToolNameDisplay {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// The last `count` characters of `text`, cut on a character boundary.
std::optional<std::string> suffixCharacters(std::string_view text, std::size_t total, std::size_t count) {
    const auto head = prefixCharacters(text, total - count);
    if (!head)
        return std::nullopt;
    return std::string(text.substr(head->size()));
}

} // namespace

std::string compact(std::string_view name, int maxCharacters) {
    const std::string_view text = trimmed(name);
    const auto total = characterCount(text);
    // Without a character count no cut is safe; the view truncates the whole name instead.
    if (maxCharacters < 4 || !total || *total <= static_cast<std::size_t>(maxCharacters))
        return std::string(text);

    std::size_t tail = static_cast<std::size_t>(std::max(maxCharacters, 8) / 2);
    const auto separator = text.rfind("__");
    if (separator != std::string_view::npos) {
        const auto lastPart = characterCount(text.substr(separator + 2));
        if (lastPart && *lastPart > 0)
            tail = std::min(*lastPart, static_cast<std::size_t>(std::max(maxCharacters - 7, 1)));
    }
    const auto head = static_cast<std::size_t>(std::max(maxCharacters - static_cast<int>(tail) - 3, 1));
    const auto first = prefixCharacters(text, head);
    const auto last = suffixCharacters(text, *total, std::min(tail, *total));
    if (!first || !last)
        return std::string(text);
    return *first + "..." + *last;
}

std::string shortDescription(std::string_view text) {
    std::string_view description = trimmed(text);
    // Only a text of one line can be a path. A shell step's description with its command on the lines
    // after it ("Building the server\nCommand:\nls /tmp >/dev/null"), cut after its last "/", would show a
    // scrap of the command ("null") in place of what the step does.
    if (description.find('/') == std::string_view::npos || description.find('\n') != std::string_view::npos)
        return std::string(description);
    std::string_view path = description;
    if (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::string_view last = path.substr(path.rfind('/') + 1);
    // The root alone has no last component but itself.
    return std::string(last.empty() ? description : last);
}

} // namespace vidav::ToolNameDisplay
