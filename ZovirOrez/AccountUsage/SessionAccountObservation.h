// Which account a session was seen under.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

struct SessionAccountObservation {
    std::string accountUuid;
    std::string store; ///< the configuration folder in which the account was seen
    TimePoint observedAt{};
    std::optional<std::string> email; ///< never written to our files

    bool operator==(const SessionAccountObservation&) const = default;
};

} // namespace vidav
