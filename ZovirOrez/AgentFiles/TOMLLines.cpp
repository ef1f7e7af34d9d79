#include "ZovirOrez/AgentFiles/TOMLLines.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vidav::TOMLLines {

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string join(const std::vector<std::string>& lines) {
    std::string text;
    std::string_view separator;
    for (const std::string& line : lines) {
        text.append(separator).append(line);
        separator = "\n";
    }
    return text;
}

std::string_view trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string_view lineEndingOf(std::string_view line) {
    return line.ends_with('\r') ? "\r" : "";
}

namespace {

// What is still open at the end of a line.
struct ScanState {
    int depth = 0;
    bool inMultiBasic = false;
    bool inMultiLiteral = false;
    bool open() const { return depth > 0 || inMultiBasic || inMultiLiteral; }
};

// The length of the run of `quote` marks at `i`.
std::size_t quoteRun(std::string_view line, std::size_t i, char quote) {
    std::size_t end = i;
    while (end < line.size() && line[end] == quote)
        ++end;
    return end - i;
}

// Inside a multi-line string, a run of three to five quote marks closes it: TOML lets one or two quotes
// just before the closing three belong to the string ("""a"""" is `a"`). A longer run is not TOML; its
// first five are taken, the rest read as what follows.
std::size_t closingRun(std::string_view line, std::size_t i, char quote) {
    const std::size_t run = quoteRun(line, i, quote);
    return run >= 3 ? std::min<std::size_t>(run, 5) : 0;
}

void scanLine(std::string_view line, ScanState& state) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (state.inMultiBasic) {
            if (line[i] == '\\') {
                i += 2;
            } else if (const std::size_t close = closingRun(line, i, '"')) {
                state.inMultiBasic = false;
                i += close;
            } else {
                ++i;
            }
            continue;
        }
        if (state.inMultiLiteral) {
            if (const std::size_t close = closingRun(line, i, '\'')) {
                state.inMultiLiteral = false;
                i += close;
            } else {
                ++i;
            }
            continue;
        }
        const char c = line[i];
        if (c == '#')
            return;
        if (line.substr(i, 3) == "\"\"\"") {
            state.inMultiBasic = true;
            i += 3;
        } else if (line.substr(i, 3) == "'''") {
            state.inMultiLiteral = true;
            i += 3;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i)
                if (line[i] == '\\')
                    ++i;
            ++i;
        } else if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            if (c == '[' || c == '{')
                ++state.depth;
            else if ((c == ']' || c == '}') && state.depth > 0)
                --state.depth;
            ++i;
        }
    }
}

// Whether the character at `i` carries a combining mark (or a joiner), which makes the pair one character
// that is no quote mark or comment sign.
bool carriesMark(std::string_view text, std::size_t i) {
    auto offset = static_cast<std::int32_t>(i + 1);
    const auto length = static_cast<std::int32_t>(text.size());
    if (offset >= length)
        return false;
    UChar32 next = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, next);
    if (next < 0)
        return false;
    const auto kind = u_getIntPropertyValue(next, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// The text before a comment that stands outside quotes.
std::string_view withoutComment(std::string_view line) {
    QuoteWalk walk;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == '"' || c == '\'' || c == '#') && carriesMark(line, i))
            continue;
        if (walk.outside(c) && c == '#')
            return line.substr(0, i);
    }
    return line;
}

bool isBareKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::size_t skipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i;
}

// One key segment from `i`: bare, "basic" or 'literal'. Absent when none starts there or a quote stays open.
std::optional<std::string> keySegment(std::string_view line, std::size_t& i) {
    if (i >= line.size())
        return std::nullopt;
    if (line[i] == '\'') {
        const std::size_t close = line.find('\'', i + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string segment(line.substr(i + 1, close - i - 1));
        i = close + 1;
        return segment;
    }
    if (line[i] == '"') {
        std::string segment;
        for (std::size_t k = i + 1; k < line.size(); ++k) {
            if (line[k] == '"') {
                i = k + 1;
                return segment;
            }
            if (line[k] == '\\' && k + 1 < line.size())
                ++k;
            segment += line[k];
        }
        return std::nullopt;
    }
    const std::size_t start = i;
    while (i < line.size() && isBareKeyCharacter(line[i]))
        ++i;
    if (i == start)
        return std::nullopt;
    return std::string(line.substr(start, i - start));
}

} // namespace

std::optional<KeyValueLine> keyValueLine(std::string_view line) {
    KeyValueLine result;
    std::size_t i = skipBlanks(line, 0);
    const std::size_t keyStart = i;
    std::size_t keyEnd = i;
    while (true) {
        auto segment = keySegment(line, i);
        if (!segment)
            return std::nullopt;
        result.key.push_back(std::move(*segment));
        keyEnd = i;
        i = skipBlanks(line, i);
        if (i < line.size() && line[i] == '.') {
            i = skipBlanks(line, i + 1);
            continue;
        }
        break;
    }
    if (i >= line.size() || line[i] != '=')
        return std::nullopt;
    result.keyText = line.substr(keyStart, keyEnd - keyStart);
    result.value = trimBlanks(withoutComment(line.substr(i + 1)));
    return result;
}

std::vector<bool> continuationLines(const std::vector<std::string>& lines) {
    std::vector<bool> continuation;
    continuation.reserve(lines.size());
    ScanState state;
    for (const std::string& line : lines) {
        continuation.push_back(state.open());
        scanLine(line, state);
    }
    return continuation;
}

bool QuoteWalk::outside(char c) {
    if (escaped) {
        escaped = false;
        return false;
    }
    if (quote != 0) {
        if (quote == '"' && c == '\\')
            escaped = true;
        else if (c == quote)
            quote = 0;
        return false;
    }
    if (c == '"' || c == '\'') {
        quote = c;
        return false;
    }
    return true;
}

std::string_view stripComment(std::string_view line) {
    return withoutComment(line);
}

std::optional<std::string> tableName(std::string_view line) {
    const std::string header = trimmed(line);
    if (header.size() < 2 || header.front() != '[' || header.back() != ']' || header.starts_with("[["))
        return std::nullopt;
    return trimmed(std::string_view(header).substr(1, header.size() - 2));
}

std::string scalarString(std::string_view text) {
    std::string value = trimmed(text);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front() && !carriesMark(value, 0))
        return value.substr(1, value.size() - 2);
    return value;
}

std::optional<std::vector<std::string>> tableSegments(std::string_view line) {
    const std::string_view header = trimBlanks(withoutComment(line));
    if (header.size() < 2 || header.front() != '[' || header.back() != ']' || header.starts_with("[["))
        return std::nullopt;
    const std::string_view inside = header.substr(1, header.size() - 2);
    std::vector<std::string> segments;
    std::string segment;
    auto finish = [&] {
        const std::string_view trimmed = trimBlanks(segment);
        if (!trimmed.empty())
            segments.emplace_back(trimmed);
        segment.clear();
    };
    char quote = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        if ((c == '"' || c == '\'' || c == '.' || c == '\\') && carriesMark(inside, i)) {
            segment += c;
            continue;
        }
        if (quote != 0) {
            if (c == '\\' && quote == '"' && i + 1 < inside.size())
                segment += inside[++i];
            else if (c == quote)
                quote = 0;
            else
                segment += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '.') {
            finish();
        } else {
            segment += c;
        }
    }
    finish();
    if (segments.empty())
        return std::nullopt;
    return segments;
}

} // namespace vidav::TOMLLines
