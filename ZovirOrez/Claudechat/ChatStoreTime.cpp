#include "ZovirOrez/Claudechat/ChatStoreTime.h"

#include "ZovirOrez/Support/JSONCoding.h"

#include <chrono>
#include <cmath>

namespace vidav::ChatStoreTime {

namespace {

// A little inside what a nanosecond `TimePoint` holds either side of 1970 (about 292 years).
constexpr double maxSeconds = 9.0e9;

} // namespace

std::optional<TimePoint> fromSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxSeconds)
        return std::nullopt;
    return TimePoint{std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds))};
}

std::optional<TimePoint> parseTimestamp(std::string_view text) {
    const auto parsed = parseISO8601(text);
    if (!parsed)
        return std::nullopt;
    return std::chrono::floor<std::chrono::milliseconds>(*parsed);
}

} // namespace vidav::ChatStoreTime
