#include "Vidav/Card/CompactMessageText.h"

#include <vector>

namespace vidav {
namespace {

// Horizontal blank space as UTF-8: tab, space, no-break space, the spaces U+2000 to U+200A, narrow no-break
// space, medium mathematical space, ideographic space and the Mongolian vowel separator. The length of the
// blank at the start of `text`, or 0.
std::size_t blankPrefixLength(std::string_view text) {
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    if (byte(0) == ' ' || byte(0) == '\t')
        return 1;
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0xA0)
        return 2;
    if (text.size() >= 3) {
        const unsigned a = byte(0), b = byte(1), c = byte(2);
        if (a == 0xE1 && b == 0x9A && c == 0x80) // U+1680
            return 3;
        if (a == 0xE1 && b == 0xA0 && c == 0x8E) // U+180E
            return 3;
        if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xAF)) // U+2000…U+200A, U+202F
            return 3;
        if (a == 0xE2 && b == 0x81 && c == 0x9F) // U+205F
            return 3;
        if (a == 0xE3 && b == 0x80 && c == 0x80) // U+3000
            return 3;
    }
    return 0;
}

std::size_t blankSuffixLength(std::string_view text) {
    for (const std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}})
        if (text.size() >= length && blankPrefixLength(text.substr(text.size() - length)) == length)
            return length;
    return 0;
}

std::string_view trimBlank(std::string_view text, bool lineBreaksToo) {
    const auto isBreak = [&](char c) { return lineBreaksToo && (c == '\n' || c == '\r'); };
    while (!text.empty()) {
        if (isBreak(text.front()))
            text.remove_prefix(1);
        else if (const std::size_t length = blankPrefixLength(text))
            text.remove_prefix(length);
        else
            break;
    }
    while (!text.empty()) {
        if (isBreak(text.back()))
            text.remove_suffix(1);
        else if (const std::size_t length = blankSuffixLength(text))
            text.remove_suffix(length);
        else
            break;
    }
    return text;
}

} // namespace

std::string compactMessageText(std::string_view text) {
    std::vector<std::string_view> kept;
    bool lastKeptEmpty = true; // so empty lines at the start are dropped
    while (true) {
        const std::size_t feed = text.find('\n');
        const std::string_view line = trimBlank(text.substr(0, feed), false);
        if (!line.empty() || !lastKeptEmpty) {
            kept.push_back(line);
            lastKeptEmpty = line.empty();
        }
        if (feed == std::string_view::npos)
            break;
        text.remove_prefix(feed + 1);
    }
    std::string joined;
    for (std::size_t index = 0; index < kept.size(); ++index) {
        if (index > 0)
            joined += '\n';
        joined.append(kept[index]);
    }
    return std::string(trimBlank(joined, true));
}

} // namespace vidav
