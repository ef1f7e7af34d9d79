// A JSON-RPC request id: an integer or a string, kept in the form the peer sent it.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vidav {

/// The integer 1 and the string "1" are different ids: the case takes part in every comparison.
class CodexRequestID {
public:
    static CodexRequestID integer(std::int64_t value) { return CodexRequestID(value); }
    static CodexRequestID string(std::string value) { return CodexRequestID(std::move(value)); }

    /// An integer id, a whole floating-point number as the same integer, a string as a string id. A number
    /// with a fraction counts as no id: truncating it could hand one request's answer to another. Absent for
    /// a missing member, null, a boolean, an array or an object.
    [[nodiscard]] static std::optional<CodexRequestID> decode(const JSONValue* value);

    bool isInteger() const { return value_.index() == 0; }
    std::optional<std::int64_t> asInteger() const;
    std::optional<std::string> asString() const;
    /// The id as the peer sent it, for the "id" of an answer.
    JSONValue jsonValue() const;
    AnyCodableLike value() const;
    /// For logs: the number, or the string in double quotes.
    std::string description() const;

    bool operator==(const CodexRequestID&) const = default;
    std::strong_ordering operator<=>(const CodexRequestID&) const = default;

private:
    explicit CodexRequestID(std::variant<std::int64_t, std::string> value) : value_(std::move(value)) {}
    std::variant<std::int64_t, std::string> value_;
};

} // namespace vidav
