#include "ZovirOrez/Support/JSONValue.h"

namespace vidav {
namespace {

/// The deepest nesting of arrays and objects in `text`, or a value above `limit` as soon as it is passed.
/// Brackets inside strings do not count. Malformed input gets some number; the parser rejects it after.
std::size_t nestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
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
    return deepest;
}

} // namespace

std::expected<JSONValue, JSONParseError> parseJSON(std::string_view text, std::size_t maxDepth) {
    if (nestingDepth(text, maxDepth) > maxDepth)
        return std::unexpected(JSONParseError{JSONParseError::Kind::tooDeep,
                                              "nested deeper than " + std::to_string(maxDepth) + " levels"});
    JSONValue value = JSONValue::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::unexpected(JSONParseError{JSONParseError::Kind::syntax, "not valid JSON"});
    return value;
}

std::string compactJSON(const JSONValue& value) {
    return value.dump(-1, ' ', false, JSONValue::error_handler_t::replace);
}

} // namespace vidav
