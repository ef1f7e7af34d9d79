#include "ZovirOrez/Session/SessionSummary.h"

#include <optional>
#include <tuple>

namespace vidav {

std::pair<int, int> summaryRank(const SessionSnapshot& session) {
    switch (session.status) {
    case AgentActivity::needsInput: {
        const auto kind = session.displayedPromptKind();
        if (!kind)
            return {0, 2};
        return {0, *kind == PromptKind::permission ? 0 : 1};
    }
    case AgentActivity::working:
        return {1, 0};
    case AgentActivity::workingBackground:
        return {1, 1};
    case AgentActivity::finishedFlare:
        return {2, 0};
    case AgentActivity::idle:
        return {2, 1};
    }
    return {2, 1};
}

SessionSummary deriveSessionSummary(const SessionMap& sessions) {
    return deriveSessionSummary(sessions, {});
}

SessionSummary deriveSessionSummary(const SessionMap& sessions, const std::set<std::string>& excluded) {
    SessionSummary summary;
    const std::string* leaderId = nullptr;
    const SessionSnapshot* leader = nullptr;
    std::pair<int, int> leaderRank;
    const SessionSnapshot* latestResting = nullptr;

    for (const auto& [id, session] : sessions) {
        if (session.archived && session.status != AgentActivity::needsInput)
            continue;
        if (!excluded.empty() && excluded.contains(id))
            continue;
        ++summary.totalSessionCount;
        const bool active = session.status == AgentActivity::working ||
                            session.status == AgentActivity::workingBackground ||
                            session.status == AgentActivity::needsInput;
        if (active)
            ++summary.activeSessionCount;
        if (!session.archived && session.isAtRest() &&
            (latestResting == nullptr || session.lastActivity > latestResting->lastActivity))
            latestResting = &session;
        const auto sessionRank = summaryRank(session);
        if (leader == nullptr || std::tie(sessionRank, id) < std::tie(leaderRank, *leaderId)) {
            leader = &session;
            leaderId = &id;
            leaderRank = sessionRank;
        }
    }

    if (leader == nullptr)
        return summary;
    summary.status = leader->status;
    summary.primarySource = leader->source;
    if (leader->status == AgentActivity::idle && latestResting != nullptr)
        summary.primarySource = latestResting->source;
    return summary;
}

} // namespace vidav
