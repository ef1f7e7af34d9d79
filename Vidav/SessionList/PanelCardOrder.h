// The user's order of cards within each group. A stand-in: the session list grows it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vidav {

struct PanelCardOrder {
    /// Group label to the card keys in the user's order.
    std::map<std::string, std::vector<std::string>> byGroup;

    static PanelCardOrder none() { return {}; }
    bool operator==(const PanelCardOrder&) const = default;
};

} // namespace vidav
