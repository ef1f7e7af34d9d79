// A user's interrupt of a Claude turn, as a transcript records it.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

/// A "[Request interrupted by user" record. The status engine matches it to the current turn by `promptId`,
/// or by `occurredAt` when either side lacks an id.
struct ClaudeTranscriptInterrupt {
    std::optional<std::string> promptId;
    std::optional<TimePoint> occurredAt;
    bool forToolUse = false; ///< the interrupt cut a tool call short

    bool operator==(const ClaudeTranscriptInterrupt&) const = default;
};

} // namespace vidav
