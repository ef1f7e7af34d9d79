#include "ZovirOrez/Support/JSONValue.h"

#include <optional>

template class nlohmann::basic_json<vidav::JSONObjectMap>;

namespace vidav {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The code unit of the escape "\uXXXX" that starts at `at`, or -1 when no such escape starts there.
long escapedCodeUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHighSurrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// What one pass over the text finds before the parser sees it.
struct PreScan {
    /// The deepest nesting of arrays and objects, or a value above the limit as soon as it is passed.
    std::size_t deepest = 0;
    /// The text with every unpaired surrogate escape replaced by "\ufffd", when it held any.
    std::optional<std::string> repaired;
};

/// Reads strings exactly as the parser does on valid JSON (a backslash always escapes the next character),
/// so brackets inside strings do not count and the depth found is the depth of the value parsed. Malformed
/// input gets some depth; the parser rejects it after.
///
/// An unpaired surrogate escape (a string cut inside an emoji, as JavaScript writes it) would make the whole
/// payload fail; it is replaced in place by the escape of U+FFFD, which has the same length, so nothing else
/// in the text moves. Valid pairs stay as they are.
PreScan preScan(std::string_view text, std::size_t limit) {
    PreScan scan;
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\') {
                const long unit = escapedCodeUnit(text, i);
                if (isHighSurrogate(unit) && isLowSurrogate(escapedCodeUnit(text, i + 6))) {
                    i += 11;
                } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
                    if (!scan.repaired)
                        scan.repaired.emplace(text);
                    scan.repaired->replace(i, 6, "\\ufffd");
                    i += 5;
                } else {
                    ++i; // the escaped character; the hex digits of any other \u escape hold no quote
                }
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > scan.deepest) {
                scan.deepest = depth;
                if (scan.deepest > limit)
                    return scan;
            }
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return scan;
}

} // namespace

std::expected<JSONValue, JSONParseError> parseJSON(std::string_view text, std::size_t maxDepth) {
    // The parser takes a NUL outside a string for the end of input and would accept whatever follows it.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(JSONParseError{JSONParseError::Kind::syntax, "holds a NUL byte"});
    const PreScan scan = preScan(text, maxDepth);
    if (scan.deepest > maxDepth)
        return std::unexpected(JSONParseError{JSONParseError::Kind::tooDeep,
                                              "nested deeper than " + std::to_string(maxDepth) + " levels"});
    const std::string_view input = scan.repaired ? std::string_view(*scan.repaired) : text;
    JSONValue value = JSONValue::parse(input, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::unexpected(JSONParseError{JSONParseError::Kind::syntax, "not valid JSON"});
    return value;
}

std::string compactJSON(const JSONValue& value) {
    return value.dump(-1, ' ', false, JSONValue::error_handler_t::replace);
}

const JSONValue* jsonMember(const JSONValue& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace vidav
