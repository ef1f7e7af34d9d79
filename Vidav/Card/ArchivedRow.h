// One archived card as the archived-sessions popover lists it.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

struct ArchivedRow {
    std::string id;
    /// The title the panel would show for the card.
    std::string title;
    std::optional<TimePoint> archivedAt;

    bool operator==(const ArchivedRow&) const = default;
};

} // namespace vidav
