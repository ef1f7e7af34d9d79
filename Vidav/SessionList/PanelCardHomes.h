// The groups cards were dragged into. A stand-in: the session list grows it.
#pragma once

#include <map>
#include <string>

namespace vidav {

struct PanelCardHomes {
    /// Card key to the group label the card was dragged into.
    std::map<std::string, std::string> byKey;

    static PanelCardHomes none() { return {}; }
    bool operator==(const PanelCardHomes&) const = default;
};

} // namespace vidav
