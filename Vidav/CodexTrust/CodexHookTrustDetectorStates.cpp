// The trust records of Codex's config.toml: a line scanner that knows tables, dotted and quoted keys,
// strings, booleans and one-line inline tables, and steps over multi-line strings, multi-line arrays and
// arrays of tables.
#include "Vidav/CodexTrust/CodexHookTrustDetector.h"

#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "ZovirOrez/AgentFiles/TOMLLines.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vidav::CodexHookTrustDetector {
namespace {

using TOMLLines::QuoteWalk;

// "[" minus "]" outside quoted strings.
int trustBracketBalance(std::string_view text) {
    QuoteWalk walk;
    int balance = 0;
    for (const char c : text) {
        if (!walk.outside(c))
            continue;
        if (c == '[')
            ++balance;
        else if (c == ']')
            --balance;
    }
    return balance;
}

std::optional<std::size_t> trustFirstUnquoted(char wanted, std::string_view text) {
    QuoteWalk walk;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (walk.outside(text[i]) && text[i] == wanted)
            return i;
    return std::nullopt;
}

// Pieces between separators outside quotes and outside nested brackets and braces; a blank last piece is
// dropped, empty pieces between two separators stay.
std::vector<std::string> trustSplitUnquoted(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    QuoteWalk walk;
    int nesting = 0;
    for (const char c : text) {
        if (walk.outside(c)) {
            if (c == '{' || c == '[') {
                ++nesting;
            } else if (c == '}' || c == ']') {
                --nesting;
            } else if (c == separator && nesting == 0) {
                pieces.push_back(std::move(piece));
                piece.clear();
                continue;
            }
        }
        piece += c;
    }
    if (!trimmedSpacesAndTabs(piece).empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

// The string a basic ("…", with escapes) or literal ('…') string value denotes.
std::optional<std::string> trustParseString(std::string_view text) {
    if (text.size() < 2)
        return std::nullopt;
    if (text.front() == '\'' && text.back() == '\'')
        return std::string(text.substr(1, text.size() - 2));
    if (text.front() != '"' || text.back() != '"')
        return std::nullopt;
    const std::string_view inside = text.substr(1, text.size() - 2);
    std::string result;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] != '\\') {
            result += inside[i];
            continue;
        }
        if (++i == inside.size())
            break; // a backslash at the very end stands for nothing
        const char escaped = inside[i];
        result += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    }
    return result;
}

// Every line-break character ends a line; a CRLF gives an extra empty line, which the reader skips.
std::vector<std::string_view> trustConfigLines(std::string_view text) {
    static constexpr std::array<std::string_view, 3> wideBreaks{"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        std::size_t width = 0;
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            width = 1;
        } else {
            for (const std::string_view wide : wideBreaks)
                if (text.substr(i, wide.size()) == wide)
                    width = wide.size();
        }
        if (width == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += width;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Headers no trust record can be under.
const std::vector<std::string>& arrayOfTablesPath() {
    static const std::vector<std::string> path{std::string(1, '\0') + "array"};
    return path;
}
const std::vector<std::string>& unreadableHeaderPath() {
    static const std::vector<std::string> path{std::string(1, '\0') + "unreadable"};
    return path;
}

void assignTrustValue(HookStates& result, const std::vector<std::string>& path, const TOMLValue& value) {
    using Kind = TOMLValue::Kind;
    if (path.size() == 2 && path[0] == "features" && path[1] == "hooks" && value.kind == Kind::boolean &&
        !value.flag) {
        result.featureOff = true;
        return;
    }
    if (path.size() < 3 || path[0] != "hooks" || path[1] != "state")
        return;
    const std::string& key = path[2];
    CodexHookStateEntry entry;
    if (const auto found = result.states.find(key); found != result.states.end())
        entry = found->second;
    if (path.size() == 4) {
        if (value.kind == Kind::boolean && path[3] == "enabled")
            entry.enabled = value.flag;
        else if (value.kind == Kind::string && path[3] == "trusted_hash")
            entry.trustedHash = value.text;
        else
            return;
    } else if (path.size() == 3 && value.kind == Kind::inlineTable) {
        if (const auto hash = value.table.find("trusted_hash");
            hash != value.table.end() && hash->second.kind == Kind::string)
            entry.trustedHash = hash->second.text;
        if (const auto enabled = value.table.find("enabled");
            enabled != value.table.end() && enabled->second.kind == Kind::boolean)
            entry.enabled = enabled->second.flag;
    } else {
        return;
    }
    result.states[key] = std::move(entry);
}

} // namespace

std::string stripComment(std::string_view line) {
    return CodexPermissionRules::stripTomlComment(line);
}

std::optional<std::vector<std::string>> splitDottedKey(std::string_view key) {
    std::vector<std::string> segments;
    std::string segment;
    bool quoted = false;
    char quote = 0;
    bool escaped = false;
    auto finish = [&]() -> bool {
        if (quoted) {
            segments.push_back(std::move(segment));
        } else {
            const std::string_view bare = trimmedSpacesAndTabs(segment);
            if (bare.empty())
                return false;
            segments.emplace_back(bare);
        }
        segment.clear();
        quoted = false;
        return true;
    };
    for (const char c : key) {
        if (quote == '"') {
            if (escaped) {
                segment += c;
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                quote = 0;
            } else {
                segment += c;
            }
        } else if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                segment += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            quoted = true;
            segment.clear();
        } else if (c == '.') {
            if (!finish())
                return std::nullopt;
        } else if (c != ' ' && c != '\t') {
            segment += c;
        }
    }
    if (quote != 0 || escaped || !finish())
        return std::nullopt;
    return segments;
}

TOMLValue parseValue(std::string_view text) {
    const std::string_view value = trimmedSpacesAndTabs(text);
    TOMLValue result;
    if (value == "true" || value == "false") {
        result.kind = TOMLValue::Kind::boolean;
        result.flag = value == "true";
        return result;
    }
    if (auto string = trustParseString(value)) {
        result.kind = TOMLValue::Kind::string;
        result.text = std::move(*string);
        return result;
    }
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}') {
        result.kind = TOMLValue::Kind::inlineTable;
        for (const std::string& piece : trustSplitUnquoted(value.substr(1, value.size() - 2), ',')) {
            const auto equals = trustFirstUnquoted('=', piece);
            if (!equals)
                continue;
            const auto key = splitDottedKey(std::string_view(piece).substr(0, *equals));
            if (!key || key->size() != 1)
                continue;
            result.table[key->front()] = parseValue(std::string_view(piece).substr(*equals + 1));
        }
    }
    return result;
}

HookStates hookStates(std::string_view configTOML) {
    HookStates result;
    std::vector<std::string> table;
    std::string_view openDelimiter;
    int depth = 0;
    for (const std::string_view raw : trustConfigLines(configTOML)) {
        if (!openDelimiter.empty()) {
            if (raw.find(openDelimiter) != std::string_view::npos)
                openDelimiter = {};
            continue;
        }
        const std::string stripped = stripComment(raw);
        const std::string_view line = trimmedSpacesAndTabs(stripped);
        if (line.empty())
            continue;
        if (depth > 0) {
            depth = std::max(0, depth + trustBracketBalance(line));
            continue;
        }
        if (line.starts_with("[[")) {
            table = arrayOfTablesPath();
            continue;
        }
        if (line.starts_with("[")) {
            table = CodexPermissionRules::tomlTableSegments(line).value_or(unreadableHeaderPath());
            continue;
        }
        const auto equals = trustFirstUnquoted('=', line);
        if (!equals)
            continue;
        const std::string_view keyText = line.substr(0, *equals);
        const std::string_view value = trimmedSpacesAndTabs(line.substr(*equals + 1));
        for (const std::string_view delimiter : {std::string_view("\"\"\""), std::string_view("'''")})
            if (value.starts_with(delimiter) && value.substr(3).find(delimiter) == std::string_view::npos)
                openDelimiter = delimiter;
        if (!openDelimiter.empty())
            continue;
        if (value.starts_with("[")) {
            depth = std::max(0, trustBracketBalance(value));
            continue;
        }
        const auto key = splitDottedKey(keyText);
        if (!key)
            continue;
        std::vector<std::string> path = table;
        path.insert(path.end(), key->begin(), key->end());
        assignTrustValue(result, path, parseValue(value));
    }
    return result;
}

const std::map<std::string, std::string, std::less<>>& eventLabels() {
    static const std::map<std::string, std::string, std::less<>> labels{
        {"PreToolUse", "pre_tool_use"},
        {"PermissionRequest", "permission_request"},
        {"PostToolUse", "post_tool_use"},
        {"PreCompact", "pre_compact"},
        {"PostCompact", "post_compact"},
        {"SessionStart", "session_start"},
        {"SessionEnd", "session_end"},
        {"UserPromptSubmit", "user_prompt_submit"},
        {"SubagentStart", "subagent_start"},
        {"SubagentStop", "subagent_stop"},
        {"Stop", "stop"},
        {"Interrupt", "interrupt"},
    };
    return labels;
}

std::optional<std::string> eventLabelForListedEventName(std::string_view eventName) {
    if (eventName.empty())
        return std::nullopt;
    std::string name(eventName);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    const auto found = eventLabels().find(name);
    if (found == eventLabels().end())
        return std::nullopt;
    return found->second;
}

} // namespace vidav::CodexHookTrustDetector
