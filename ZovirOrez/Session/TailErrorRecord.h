// An API or rate-limit failure read from a transcript.
#pragma once

#include "ZovirOrez/Support/JSONDecoded.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

/// The newest failure record found in a transcript's tail; a session keeps the latest one it was shown.
struct TailErrorRecord {
    std::string reason; ///< the agent's error code in words, or a generic reason
    bool isRateLimit = false;
    std::optional<std::string> recoveryHint;
    std::optional<std::string> sentence; ///< the failure message as the agent wrote it
    std::optional<std::string> window;   ///< the limit type the record names
    std::optional<TimePoint> occurredAt;

    /// An object whose keys are the field names: "reason" and "isRateLimit" always, the others only when
    /// present, in that order.
    JSONValue toJSON() const;
    /// Needs "reason" and "isRateLimit"; ignores keys it does not know.
    [[nodiscard]] static JSONDecoded<TailErrorRecord> fromJSON(const JSONValue& json);
    void decodeFields(JSONReader& reader);

    bool operator==(const TailErrorRecord&) const = default;
};

} // namespace vidav
