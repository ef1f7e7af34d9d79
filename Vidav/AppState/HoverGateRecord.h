// One decision of the panel's hover machine, kept for diagnostics.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

struct HoverGateRecord {
    TimePoint timestamp{};
    bool hovering = false;
    std::string decision;
    /// The surface when the decision was recorded, described as text.
    std::string surface;
    std::optional<std::string> activeSessionId;
    /// The event loop's mode; ours has none, so always "none".
    std::string runLoopMode = "none";
    std::string detail;

    bool operator==(const HoverGateRecord&) const = default;
};

} // namespace vidav
