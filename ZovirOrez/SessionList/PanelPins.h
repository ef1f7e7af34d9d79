// What the user pinned: group headers (in pin order) and cards by their pin keys (in pin order). Pins order
// groups and cards; they put nothing into the needs-you list.
#pragma once

#include <string>
#include <vector>

namespace vidav {

struct PanelPins {
    std::vector<std::string> pinnedWorkspaces;
    std::vector<std::string> pinnedSessions;

    static PanelPins none() { return {}; }

    bool operator==(const PanelPins&) const = default;
};

} // namespace vidav
