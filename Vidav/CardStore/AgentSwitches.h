// Whether an agent's integration is switched on (its "cli_enabled_<source>" setting), as the channels that
// make, read or withdraw that agent's cards ask it. The state answers from its settings.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string_view>

namespace vidav {

class AgentSwitches : public virtual PortProvider {
public:
    virtual ~AgentSwitches() = default;
    virtual bool agentEnabled(std::string_view source) const = 0;
};

} // namespace vidav
