// Subagents that went silent or stopped on an error, and the deaths the card accounts for.
#include "ZovirOrez/Status/StatusEngineRules.h"

namespace vidav::status_engine {

// Subagents are not reaped yet and their deaths are not accounted: these leave the session as it is.
void reapSilentSubagents(SessionSnapshot&, TimePoint, const StatusConstants&) {}
void accountRecordedDeaths(SessionSnapshot&, TimePoint) {}
void applySubagentStopFailure(const std::string&, const HookEvent&, SessionSnapshot&, TimePoint) {}
void absorbRecordedDeaths(SessionSnapshot&) {}
void withdrawFailurePinnedFromAbsorbedDeaths(SessionSnapshot&, TimePoint) {}

std::optional<ReapedSubagentDeath> applyCompletionFromReapedSubagent(const std::string&, SessionSnapshot&,
                                                                     TimePoint) {
    return std::nullopt;
}

} // namespace vidav::status_engine
