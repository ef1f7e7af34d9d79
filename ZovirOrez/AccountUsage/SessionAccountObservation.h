// Which account a session was seen under.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

struct SessionAccountObservation {
    std::string accountUuid;
    /// The configuration store in which the account was seen, exactly as the session reports it (the agent's
    /// CLAUDE_CONFIG_DIR; empty for the default configuration).
    std::string store;
    /// When the pair of store and account was first seen; a later read of the same pair keeps it.
    TimePoint observedAt{};
    std::optional<std::string> email; ///< never written to our files

    bool operator==(const SessionAccountObservation&) const = default;
};

} // namespace vidav
