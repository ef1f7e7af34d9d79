// The one JSON value type, and the only way input from outside becomes one.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace vidav {

/// Keeps key order, so files we rewrite keep the user's order. Its objects find keys by linear search:
/// fine for payloads and configuration files, not for objects with tens of thousands of keys.
using JSONValue = nlohmann::ordered_json;

struct JSONParseError {
    enum class Kind { syntax, tooDeep };
    Kind kind = Kind::syntax;
    std::string message;

    bool operator==(const JSONParseError&) const = default;
};

/// Arrays and objects nested deeper than this are refused before any parsing: deep input would otherwise
/// cost stack in every recursive walk that follows (printing, comparing, destroying).
inline constexpr std::size_t kMaxJSONDepth = 512;

/// Parses `text` without throwing. Rejects syntax errors and input nested deeper than `maxDepth`.
[[nodiscard]] std::expected<JSONValue, JSONParseError> parseJSON(std::string_view text,
                                                                 std::size_t maxDepth = kMaxJSONDepth);

/// Compact text (no spaces), UTF-8 that is not valid is replaced rather than thrown on.
std::string compactJSON(const JSONValue& value);

} // namespace vidav
