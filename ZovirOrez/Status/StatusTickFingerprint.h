// The part of a card that decides whether a tick changed it.
#pragma once

#include "ZovirOrez/Session/StatusModel.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vidav {

struct SessionSnapshot;

/// The tick stores a card only when this changed: a tick that moves nothing but time stamps leaves the stored
/// card alone.
struct StatusTickFingerprint {
    AgentActivity activity = AgentActivity::idle;
    std::size_t subagentCount = 0;
    std::size_t closedSubagentCount = 0;
    std::size_t recordedDeathCount = 0;
    std::optional<std::string> failureReason;
    bool failureAcknowledged = false;
    StatusSideState sideState = StatusSideState::none;
    std::size_t promptCount = 0;

    explicit StatusTickFingerprint(const SessionSnapshot& card);

    bool operator==(const StatusTickFingerprint&) const = default;
};

} // namespace vidav
