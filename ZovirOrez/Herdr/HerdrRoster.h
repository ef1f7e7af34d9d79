// One snapshot of what herdr reports about its panes.
#pragma once

#include "ZovirOrez/Herdr/HerdrAgent.h"
#include "ZovirOrez/Herdr/HerdrServerInfo.h"
#include "ZovirOrez/Herdr/HerdrUnjoinableOccupant.h"

#include <map>
#include <string>
#include <vector>

namespace vidav {

struct HerdrRoster {
    std::vector<HerdrAgent> agents; ///< the panes whose agent herdr ties to a session, in herdr's order
    HerdrServerInfo server;         ///< as answered when the roster was taken
    std::map<std::string, HerdrUnjoinableOccupant> unjoinableOccupants; ///< by pane id

    bool operator==(const HerdrRoster&) const = default;
};

} // namespace vidav
