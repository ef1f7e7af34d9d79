// The one JSON value type, and the only way input from outside becomes one.
#pragma once

#include "ZovirOrez/Support/JSONObjectMap.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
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

/// Arrays and objects nested deeper than this are refused before any parsing: deep input would otherwise
/// cost stack in every recursive walk that follows (printing, comparing, destroying).
inline constexpr std::size_t kMaxJSONDepth = 512;

/// Parses `text` without throwing. Rejects syntax errors, any raw NUL byte and input nested deeper than
/// `maxDepth`. An unpaired surrogate escape ("\ud83d" alone: a string cut inside an emoji) reads as U+FFFD.
[[nodiscard]] std::expected<JSONValue, JSONParseError> parseJSON(std::string_view text,
                                                                 std::size_t maxDepth = kMaxJSONDepth);

/// The member `key` of `object`, or null when `object` is not an object or has no such member.
[[nodiscard]] const JSONValue* jsonMember(const JSONValue& object, std::string_view key);

/// Compact text (no spaces), UTF-8 that is not valid is replaced rather than thrown on.
std::string compactJSON(const JSONValue& value);

} // namespace vidav
