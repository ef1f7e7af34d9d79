// Times as the chat app's stored values carry them: numbers of seconds or milliseconds since 1970, and
// RFC 3339 texts, both read to the millisecond.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string_view>

namespace vidav::ChatStoreTime {

/// `seconds` after 1970-01-01 UTC; nothing when it is not finite or names a time a `TimePoint` cannot hold.
[[nodiscard]] std::optional<TimePoint> fromSeconds(double seconds);

/// An RFC 3339 date and time ("T" between date and time, a fraction of any length, then "Z" or an offset),
/// its fraction cut to milliseconds; nothing for any other text.
[[nodiscard]] std::optional<TimePoint> parseTimestamp(std::string_view text);

} // namespace vidav::ChatStoreTime
