// Subagents that went silent or stopped on an error, and the deaths the card accounts for.
#include "ZovirOrez/Status/StatusEngine.h"

namespace vidav {

// Subagents are not reaped yet and their deaths are not accounted: these leave the session as it is.
void StatusEngine::reapSilentSubagents(SessionSnapshot&, TimePoint) const {}
void StatusEngine::accountRecordedDeaths(SessionSnapshot&, TimePoint) const {}
void StatusEngine::applySubagentStopFailure(const std::string&, const HookEvent&, SessionSnapshot&,
                                            TimePoint) const {}
void StatusEngine::absorbRecordedDeaths(SessionSnapshot&) const {}
void StatusEngine::withdrawFailurePinnedFromAbsorbedDeaths(SessionSnapshot&, TimePoint) const {}

std::optional<ReapedSubagentDeath>
StatusEngine::applyCompletionFromReapedSubagent(const std::string&, SessionSnapshot&, TimePoint) const {
    return std::nullopt;
}

} // namespace vidav
