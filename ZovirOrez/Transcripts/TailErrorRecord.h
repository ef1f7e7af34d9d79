// An API or rate-limit failure read from a transcript.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

/// The newest failure record found in a transcript's tail; a session keeps the latest one it was shown.
struct TailErrorRecord {
    std::string reason;
    bool isRateLimit = false;
    std::optional<std::string> recoveryHint;
    std::optional<std::string> sentence; ///< the limit sentence, for a rate limit
    std::optional<std::string> window;   ///< the limit window the record names
    std::optional<TimePoint> occurredAt;

    bool operator==(const TailErrorRecord&) const = default;
};

} // namespace vidav
