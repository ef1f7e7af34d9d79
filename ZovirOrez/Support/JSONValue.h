// The one JSON value type, and the only way input from outside becomes one.
#pragma once

#include "ZovirOrez/Support/JSONObjectMap.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The value type's members are compiled once, in JSONValue.cpp; every other file calls them.
extern template class nlohmann::basic_json<vidav::JSONObjectMap>;

namespace vidav {

struct JSONParseError {
    enum class Kind { syntax, tooDeep };
    Kind kind = Kind::syntax;
    std::string message;

    bool operator==(const JSONParseError&) const = default;
};

/// Arrays and objects nested deeper than this are refused as soon as the parser reaches them: deep input
/// would otherwise cost stack in every recursive walk that follows (printing, comparing, destroying).
inline constexpr std::size_t kMaxJSONDepth = 512;

/// Parses `text` without throwing. Rejects syntax errors, any raw NUL byte and input nested deeper than
/// `maxDepth`. An unpaired surrogate escape ("\ud83d" alone: a string cut inside an emoji) reads as U+FFFD.
[[nodiscard]] std::expected<JSONValue, JSONParseError> parseJSON(std::string_view text,
                                                                 std::size_t maxDepth = kMaxJSONDepth);

/// What `parseJSON` accepts, without saying why the rest fails: a refusal costs only the bytes the parser
/// read before it stopped, where `parseJSON` reads the text once more to name the reason. For input mostly
/// refused or mostly large, such as the lines of a transcript, which may hold a torn write.
[[nodiscard]] std::optional<JSONValue> parseJSONQuietly(std::string_view text,
                                                        std::size_t maxDepth = kMaxJSONDepth);

/// The text with every escape of half a surrogate pair ("\ud83d" alone: a string cut inside an emoji)
/// replaced by "\ufffd", which has the same length, so nothing else in the text moves; nothing when it holds
/// none. This is the repair `parseJSON` makes before it reads such text.
[[nodiscard]] std::optional<std::string> repairedSurrogateEscapes(std::string_view text);

/// The member `key` of `object`, or null when `object` is not an object or has no such member.
[[nodiscard]] const JSONValue* jsonMember(const JSONValue& object, std::string_view key);

/// Compact text (no spaces), UTF-8 that is not valid is replaced rather than thrown on.
std::string compactJSON(const JSONValue& value);

} // namespace vidav
