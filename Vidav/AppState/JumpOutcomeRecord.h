// One jump to a session's terminal and how it ended, kept for diagnostics.
#pragma once

#include "ZovirOrez/Jump/JumpOutcome.h"
#include "ZovirOrez/Support/Time.h"

#include <string>

namespace vidav {

struct JumpOutcomeRecord {
    TimePoint timestamp{};
    std::string sessionId;
    JumpOutcome outcome;
    /// The outcome is that of the one silent retry of a failed jump.
    bool wasRetry = false;

    bool operator==(const JumpOutcomeRecord&) const = default;
};

} // namespace vidav
