#include "ZovirOrez/Transcripts/CodeModeScript.h"

#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {
namespace {

bool isScriptIdentifierByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '$' || byte == '_' || byte >= 128;
}

/// A key as written; invalid UTF-8 in it is replaced rather than kept.
std::string repairedKey(std::string_view bytes) {
    if (isValidUTF8(bytes))
        return std::string(bytes);
    const auto decoded = parseJSON(compactJSON(JSONValue(std::string(bytes))));
    return decoded && decoded->is_string() ? decoded->get<std::string>() : std::string();
}

} // namespace

std::optional<std::size_t> CodeModeScript::skipLiteralOrComment(std::size_t at) const {
    const std::size_t end = source_.size();
    if (at >= end)
        return std::nullopt;
    const char c = source_[at];
    if (c == '"' || c == '\'' || c == '`') {
        for (std::size_t i = at + 1; i < end; ++i) {
            if (source_[i] == '\\')
                ++i;
            else if (source_[i] == c)
                return i + 1;
        }
        return end;
    }
    if (c == '/' && at + 1 < end && source_[at + 1] == '*') {
        const auto close = source_.find("*/", at + 2);
        return close == std::string_view::npos ? end : close + 2;
    }
    if (c == '/' && at + 1 < end && source_[at + 1] == '/') {
        const auto newline = source_.find('\n', at + 2);
        return newline == std::string_view::npos ? end : newline;
    }
    return std::nullopt;
}

std::size_t CodeModeScript::skipTrivia(std::size_t at) const {
    while (at < source_.size()) {
        const char c = source_[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
        } else if (c == '/' && at + 1 < source_.size() &&
                   (source_[at + 1] == '/' || source_[at + 1] == '*')) {
            at = *skipLiteralOrComment(at);
        } else {
            break;
        }
    }
    return std::min(at, source_.size());
}

std::optional<std::size_t> CodeModeScript::nextCode(std::string_view pattern, std::size_t at) const {
    while (at < source_.size()) {
        if (const auto past = skipLiteralOrComment(at)) {
            at = *past;
            continue;
        }
        if (source_.compare(at, pattern.size(), pattern) == 0 && at + pattern.size() <= source_.size())
            return at;
        ++at;
    }
    return std::nullopt;
}

std::optional<std::vector<CodeModeScript::ObjectEntry>> CodeModeScript::objectEntries(std::size_t at) const {
    const std::size_t end = source_.size();
    if (at >= end || source_[at] != '{')
        return std::nullopt;
    std::vector<ObjectEntry> entries;
    std::size_t i = at + 1;
    for (;;) {
        i = skipTrivia(i);
        if (i >= end)
            return std::nullopt;
        if (source_[i] == '}')
            return entries;
        std::optional<std::string> key;
        const char c = source_[i];
        if (c == '"' || c == '\'') {
            const std::size_t past = *skipLiteralOrComment(i);
            const std::size_t closing = past > i + 1 && source_[past - 1] == c ? past - 1 : past;
            key = repairedKey(source_.substr(i + 1, closing - (i + 1)));
            i = past;
        } else if (isScriptIdentifierByte(static_cast<unsigned char>(c))) {
            const std::size_t from = i;
            while (i < end && isScriptIdentifierByte(static_cast<unsigned char>(source_[i])))
                ++i;
            key = repairedKey(source_.substr(from, i - from));
        }
        if (key) {
            i = skipTrivia(i);
            if (i < end && (source_[i] == ',' || source_[i] == '}')) {
                entries.push_back({std::move(*key), std::nullopt});
            } else if (i < end && source_[i] == ':') {
                i = skipTrivia(i + 1);
                entries.push_back({std::move(*key), i});
            }
        }
        // Pass the rest of the entry up to its "," or the object's closing bracket.
        int depth = 0;
        while (i < end) {
            const char b = source_[i];
            if (b == '/' && i + 1 < end && source_[i + 1] == '/' &&
                source_.find('\n', i + 2) == std::string_view::npos)
                return std::nullopt;
            if (const auto past = skipLiteralOrComment(i)) {
                i = *past;
                continue;
            }
            if (b == '(' || b == '[' || b == '{') {
                ++depth;
            } else if (b == ')' || b == ']' || b == '}') {
                if (depth == 0)
                    break;
                --depth;
            } else if (b == ',' && depth == 0) {
                break;
            }
            ++i;
        }
        if (i >= end)
            return std::nullopt;
        if (source_[i] == '}')
            return entries;
        if (source_[i] != ',')
            return std::nullopt;
        ++i;
    }
}

bool CodeModeScript::isAbsentValue(std::optional<std::size_t> at) const {
    if (!at || *at >= source_.size())
        return false;
    for (const std::string_view word : {std::string_view("null"), std::string_view("undefined")}) {
        if (source_.compare(*at, word.size(), word) != 0 || *at + word.size() > source_.size())
            continue;
        const std::size_t after = *at + word.size();
        if (after == source_.size())
            return true;
        const auto byte = static_cast<unsigned char>(source_[after]);
        return byte < 128 && !isScriptIdentifierByte(byte);
    }
    return false;
}

std::set<std::string> CodeModeScript::permissionKeys(std::size_t at) const {
    const auto entries = objectEntries(skipTrivia(at));
    if (!entries)
        return {};
    const auto permissions =
        std::ranges::find(*entries, std::string_view("permissions"),
                          [](const ObjectEntry& e) -> std::string_view { return e.key; });
    if (permissions == entries->end() || !permissions->valueAt)
        return {};
    const auto inner = objectEntries(*permissions->valueAt);
    if (!inner)
        return {};
    std::set<std::string> keys;
    for (const ObjectEntry& entry : *inner)
        if (!isAbsentValue(entry.valueAt))
            keys.insert(entry.key);
    return keys;
}

} // namespace vidav
