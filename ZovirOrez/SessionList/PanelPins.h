// What the user pinned to the top of the panel. A stand-in: the session list grows it.
#pragma once

#include <string>
#include <vector>

namespace vidav {

struct PanelPins {
    std::vector<std::string> pinnedWorkspaces;
    std::vector<std::string> pinnedSessions;

    bool operator==(const PanelPins&) const = default;
};

} // namespace vidav
