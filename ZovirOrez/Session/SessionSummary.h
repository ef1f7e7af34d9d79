// One status for all sessions together, for the collapsed panel.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace vidav {

struct SessionSummary {
    /// The status of the session that leads the ranking; idle when no session takes part.
    AgentActivity status = AgentActivity::idle;
    /// The agent source shown with the status; "claude" when no session takes part.
    std::string primarySource = "claude";
    /// Taking-part sessions that are working, working in the background or need input.
    std::int64_t activeSessionCount = 0;
    /// Taking-part sessions: those not archived, plus archived ones that need input.
    std::int64_t totalSessionCount = 0;

    bool operator==(const SessionSummary&) const = default;
};

/// Ranks the sessions that take part: a waiting permission, a waiting question, any other needs-input,
/// working, working in the background, just finished, idle; ties go to the smallest session id. When the
/// leader is idle, the source shown is that of the resting session active most recently. Pure.
SessionSummary deriveSessionSummary(const SessionMap& sessions);
/// A session's group and place within it in that ranking; smaller leads, the session id breaks ties.
std::pair<int, int> summaryRank(const SessionSnapshot& session);
/// The same over every session but those in `excluded`, read in place.
SessionSummary deriveSessionSummary(const SessionMap& sessions, const std::set<std::string>& excluded);

} // namespace vidav
