// What other parts use of the JSON Lines transcript tailer: a byte-level type probe and the record timestamp.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string_view>

namespace vidav::JSONLTailer {

/// A line's record type as read from its bytes alone.
enum class QuickType {
    user,      ///< "user" or "USER_INPUT"
    assistant, ///< "assistant" or "PLANNER_RESPONSE"
    other,     ///< any other type, or no type key
    tooShort,  ///< shorter than the type marker plus two bytes
};

/// The key "type" in quotes, a colon and an opening quote.
inline constexpr std::string_view typeMarker = "\"type\":\"";

/// Classifies a line by the text after its type markers, without parsing JSON. A record's own type may come
/// after a nested one (Claude's assistant records carry the message's "type":"message" first), so the first
/// marker naming a user or assistant type decides; a line without one is `other`. A caller that parses the
/// line still reads the record's own type.
QuickType quickTypeProbe(std::string_view lineBytes);

/// An ISO 8601 internet date-time, with or without fractional seconds; absent for absent, empty or
/// unreadable text.
std::optional<TimePoint> recordTimestamp(std::optional<std::string_view> text);

} // namespace vidav::JSONLTailer
