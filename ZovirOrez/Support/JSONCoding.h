// Reading and writing our own value types as JSON objects: dates, and keyed fields that fail as values.
#pragma once

#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// Why a stored value could not be read back. Decoding never throws; the caller decides what a failure means.
struct JSONDecodeError {
    std::string message;

    bool operator==(const JSONDecodeError&) const = default;
};

template <typename Value> using JSONDecoded = std::expected<Value, JSONDecodeError>;

/// ISO 8601 internet date-time in UTC with the designator Z ("2026-12-15T13:20:05Z"). Whole seconds are
/// written without a fraction; otherwise the fraction carries as many digits as it needs (at most nine), so
/// a time read back is the time written.
std::string formatISO8601(TimePoint time);

/// Reads an ISO 8601 internet date-time: date, "T" (or "t"), time to the second, an optional fraction of any
/// length, then "Z" or a "+hh:mm"/"-hh:mm" offset. Absent for anything else, including out-of-range fields.
std::optional<TimePoint> parseISO8601(std::string_view text);

/// How our files store a date.
JSONValue encodeDate(TimePoint time);
JSONDecoded<TimePoint> decodeDate(const JSONValue& value);

/// Field readers for decoding a JSON object. A required field fails when its key is missing or holds a
/// value of another type. An optional field is absent when its key is missing or null, and fails when it
/// holds a value of another type. The error names the key.
JSONDecoded<const JSONValue*> requireObject(const JSONValue& value, std::string_view what);
JSONDecoded<std::string> requiredString(const JSONValue& object, std::string_view key);
JSONDecoded<std::optional<std::string>> optionalString(const JSONValue& object, std::string_view key);
JSONDecoded<bool> requiredBool(const JSONValue& object, std::string_view key);
JSONDecoded<TimePoint> requiredDate(const JSONValue& object, std::string_view key);
JSONDecoded<std::optional<TimePoint>> optionalDate(const JSONValue& object, std::string_view key);

} // namespace vidav
