#include "ZovirOrez/Session/SubagentState.h"

#include <utility>

namespace vidav {

SubagentState::SubagentState(std::string agentId, std::string agentType, const VidavClock& clock)
    : agentId(std::move(agentId)), agentType(std::move(agentType)) {
    // Three separate reads, in this order: a stepping clock in a test sees each of them.
    startTime = clock();
    lastActivity = clock();
    lastEventAt = clock();
}

void SubagentState::recordEvent(TimePoint at) {
    lastActivity = at;
    lastEventAt = at;
}

} // namespace vidav
