// One subagent of a session, as the session record keeps it.
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

struct SubagentState {
    std::string agentId;
    std::string agentType; ///< its kind, as the agent names it
    AgentActivity status = AgentActivity::working;
    std::optional<std::string> currentTool;
    std::optional<std::string> toolDescription; ///< the running tool's one-line description
    TimePoint startTime;                        ///< first seen
    TimePoint lastActivity;
    TimePoint lastEventAt; ///< last hook event for it

    /// Working, with no tool yet. Reads the clock once for each of the three times, in field order.
    SubagentState(std::string agentId, std::string agentType, const VidavClock& clock);

    bool operator==(const SubagentState&) const = default;

    /// Stamps both activity times; nothing else changes.
    void recordEvent(TimePoint at);
};

} // namespace vidav
