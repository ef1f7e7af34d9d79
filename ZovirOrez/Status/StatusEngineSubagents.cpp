// Subagents that went silent or stopped on an error, and the deaths the card accounts for.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav::status_engine {

namespace {

/// Why a subagent is closed without counting as stopped: the whole session hit the same wall.
enum class QuietChildClose { usageLimit, serverError };

std::string quietCloseReason(QuietChildClose cause, const std::string& agentType) {
    return "subagent " + agentType +
           (cause == QuietChildClose::usageLimit ? " stopped at the usage limit"
                                                 : " stopped on a server error");
}

std::optional<QuietChildClose> childWaitCause(const HookEvent& event) {
    const auto error = payloadText(event, "error");
    if (!error)
        return std::nullopt;
    const std::string kind = normalizedErrorKind(*error);
    if (kind == "rate limit")
        return QuietChildClose::usageLimit;
    if (kind == "server error")
        return QuietChildClose::serverError;
    return std::nullopt;
}

/// Takes the subagent out of the live set and marks it closed; nothing when it was closed already. The result
/// is the subagent's type.
std::optional<std::string> closeSubagent(const std::string& agentId, const HookEvent& event,
                                         SessionSnapshot& session) {
    std::optional<std::string> knownType;
    if (const auto live = session.subagents.find(agentId); live != session.subagents.end()) {
        knownType = live->second.agentType;
        session.subagents.erase(live);
    }
    if (session.closedSubagentIds.contains(agentId))
        return std::nullopt;
    session.closedSubagentIds.insert(agentId);
    if (knownType)
        return knownType;
    if (auto type = payloadText(event, "agent_type"))
        return type;
    if (auto type = payloadText(event, "agentType"))
        return type;
    return "Agent";
}

std::vector<std::string> splitReasons(const std::string& reason) {
    std::vector<std::string> parts;
    std::string_view rest = reason;
    for (auto cut = rest.find("; "); cut != std::string_view::npos; cut = rest.find("; ")) {
        parts.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 2);
    }
    parts.emplace_back(rest);
    return parts;
}

std::string joinReasons(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "; ") + part;
    return joined;
}

bool isStale(const SubagentState& subagent, TimePoint now, const StatusConstants& constants) {
    const bool active = subagent.status == AgentActivity::working ||
                        subagent.status == AgentActivity::workingBackground ||
                        subagent.status == AgentActivity::needsInput;
    const Duration threshold =
        subagent.currentTool ? constants.subagentMidToolPruneThreshold : constants.subagentPruneThreshold;
    return active && now - subagent.lastEventAt >= threshold;
}

} // namespace

void reapSilentSubagents(SessionSnapshot& session, TimePoint now, const StatusConstants& constants) {
    if (session.subagents.empty())
        return;
    // A pane that shows activity vouches for every subagent.
    if (session.witnessStatus == WitnessSample::PaneStatus::working ||
        session.witnessStatus == WitnessSample::PaneStatus::blocked) {
        return;
    }
    std::vector<std::string> stale;
    for (const auto& [agentId, subagent] : session.subagents) {
        if (isStale(subagent, now, constants))
            stale.push_back(agentId);
    }
    for (const std::string& agentId : stale) {
        const auto live = session.subagents.find(agentId);
        const std::string agentType = live->second.agentType;
        session.subagents.erase(live);
        session.closedSubagentIds.insert(agentId);
        ReapedSubagentDeath death;
        death.agentType = agentType;
        death.reason = "subagent " + agentType + " stopped responding";
        // During a usage-limit stall the silence is the limit's doing, not the subagent's.
        death.absorbedByLimit = session.limitStall.has_value();
        if (!session.limitStall)
            session.recordedSubagentDeaths.push_back(death.reason);
        session.reapedSubagentDeaths.insert_or_assign(agentId, std::move(death));
    }
}

void applySubagentStopFailure(const std::string& agentId, const HookEvent& event, SessionSnapshot& session,
                              TimePoint now) {
    const auto cause = childWaitCause(event);
    const auto agentType = closeSubagent(agentId, event, session);
    if (!agentType)
        return;
    ReapedSubagentDeath death;
    death.agentType = *agentType;
    if (cause) {
        // Explained by the limit or the server: the death does not count as a stopped subagent.
        death.reason = quietCloseReason(*cause, *agentType);
        death.absorbedByLimit = *cause == QuietChildClose::usageLimit;
        death.absorbedByServerError = *cause == QuietChildClose::serverError;
    } else {
        death.reason = "subagent " + *agentType + " stopped: " + failure(event, now).reason;
        session.recordedSubagentDeaths.push_back(death.reason);
    }
    session.reapedSubagentDeaths.insert_or_assign(agentId, std::move(death));
}

void accountRecordedDeaths(SessionSnapshot& session, TimePoint now) {
    if (session.recordedSubagentDeaths.empty())
        return;
    session.recordedSubagentDeaths.clear();
    for (auto& [agentId, death] : session.reapedSubagentDeaths) {
        if (!death.pinned && !death.isAbsorbed()) {
            death.pinned = true;
            death.sealedAt = now;
        }
    }
}

void absorbRecordedDeaths(SessionSnapshot& session) {
    session.recordedSubagentDeaths.clear();
    for (auto& [agentId, death] : session.reapedSubagentDeaths) {
        if (!death.isAbsorbed())
            death.absorbedByLimit = true;
    }
}

void withdrawFailurePinnedFromAbsorbedDeaths(SessionSnapshot& session, TimePoint now) {
    if (!session.failure || session.failureAcknowledged)
        return;
    // The map is ordered by agent id.
    std::vector<ReapedSubagentDeath*> matching;
    for (auto& [agentId, death] : session.reapedSubagentDeaths) {
        if (death.pinned && death.sealedAt == session.failure->occurredAt)
            matching.push_back(&death);
    }
    if (matching.empty())
        return;
    std::vector<std::string> parts = splitReasons(session.failure->reason);
    std::vector<std::string> reasons;
    for (const ReapedSubagentDeath* death : matching)
        reasons.push_back(death->reason);
    std::ranges::sort(parts);
    std::ranges::sort(reasons);
    // Only a failure made of exactly these deaths is withdrawn; anything more keeps it.
    if (parts != reasons)
        return;
    session.failure.reset();
    session.failureAcknowledged = false;
    for (ReapedSubagentDeath* death : matching)
        death->absorbedByLimit = true;
    if (session.status == AgentActivity::needsInput && session.openPrompts.empty())
        move(AgentActivity::idle, session, now);
}

std::optional<ReapedSubagentDeath>
applyCompletionFromReapedSubagent(const std::string& agentId, SessionSnapshot& session, TimePoint now) {
    const auto found = session.reapedSubagentDeaths.find(agentId);
    if (found == session.reapedSubagentDeaths.end())
        return std::nullopt;
    ReapedSubagentDeath death = std::move(found->second);
    session.reapedSubagentDeaths.erase(found);
    session.closedSubagentIds.erase(agentId);

    if (!death.pinned) {
        if (const auto queued = std::ranges::find(session.recordedSubagentDeaths, death.reason);
            queued != session.recordedSubagentDeaths.end()) {
            session.recordedSubagentDeaths.erase(queued);
        }
        return death;
    }
    if (!session.failure || session.failure->occurredAt != death.sealedAt)
        return death;
    std::vector<std::string> parts = splitReasons(session.failure->reason);
    const auto part = std::ranges::find(parts, death.reason);
    if (part == parts.end())
        return death;
    parts.erase(part);
    if (!parts.empty()) {
        session.failure->reason = joinReasons(parts);
        return death;
    }
    session.failure.reset();
    session.failureAcknowledged = false;
    if (session.status == AgentActivity::needsInput && session.openPrompts.empty())
        move(session.limitStall ? AgentActivity::idle : continuationActivity(session), session, now);
    return death;
}

} // namespace vidav::status_engine
