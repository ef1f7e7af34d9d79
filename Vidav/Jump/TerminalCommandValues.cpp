#include "Vidav/Jump/TerminalCommandValues.h"

#include <algorithm>

namespace vidav::TerminalCommandValues {
namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::string> digitsId(std::string_view text) {
    // Long enough for any id these programs hand out, short enough that no number overflows on its way.
    if (!allDigits(text) || text.size() > 18)
        return std::nullopt;
    return std::string(text);
}

std::string kittyLiteral(std::string_view text) {
    std::string pattern;
    for (const char character : text) {
        if (std::string_view(".^$*+?{}[]\\|()").find(character) != std::string_view::npos)
            pattern += '\\';
        pattern += character;
    }
    return pattern;
}

std::string kittyQuoted(std::string_view text) {
    // kitty's parser takes these four escapes out before it splits the query into words, and puts the bare
    // character back inside the word; everything else between the quotes, blanks included, is the word.
    std::string quoted = "\"";
    for (const char character : text) {
        if (std::string_view("\\\"()").find(character) != std::string_view::npos)
            quoted += '\\';
        quoted += character;
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> kittyWindowMatch(std::string_view windowId) {
    const auto id = digitsId(windowId);
    if (!id)
        return std::nullopt;
    return "id:" + *id;
}

std::string kittyFolderMatch(std::string_view folder) {
    std::string pattern = "^";
    pattern += kittyLiteral(folder);
    pattern += '$';
    return "cwd:" + kittyQuoted(pattern);
}

std::string kittyTitleMatch(std::string_view name) {
    // At the start, and followed by no further word character: the agent's own title, not a longer word.
    std::string pattern = "^";
    pattern += kittyLiteral(name);
    pattern += "(?!\\w)";
    return "title:" + kittyQuoted(pattern);
}

std::optional<std::string> kittyAddress(std::string_view address) {
    constexpr std::string_view scheme = "unix:";
    if (!address.starts_with(scheme) || address.size() == scheme.size() ||
        std::ranges::any_of(address, [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return std::nullopt;
    return std::string(address);
}

std::optional<std::string> tmuxPaneTarget(std::string_view pane) {
    if (!pane.starts_with('%') || !digitsId(pane.substr(1)))
        return std::nullopt;
    return std::string(pane);
}

std::optional<std::string> zellijSessionName(std::string_view name) {
    if (name.empty() || name.starts_with('-') || name.find('/') != std::string_view::npos ||
        std::ranges::any_of(name, [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return std::nullopt;
    return std::string(name);
}

} // namespace vidav::TerminalCommandValues
