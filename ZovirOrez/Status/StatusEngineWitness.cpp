// The terminal multiplexer's pane readings: when they are trusted and what they may change.
#include "ZovirOrez/Status/StatusEngine.h"

#include "ZovirOrez/Status/StatusEngineSupport.h"

namespace vidav {

using namespace status_engine;

bool StatusEngine::usableWitness(const SessionSnapshot& session, TimePoint now) const {
    if (session.witnessIsStandIn || !session.witnessStatus)
        return false;
    const auto status = WitnessSample::paneStatusFromRaw(*session.witnessStatus);
    if (!status)
        return false;
    if (*status != WitnessSample::PaneStatus::unknown)
        return true;
    // "unknown" is trusted only briefly.
    return session.witnessSince && secondsBetween(*session.witnessSince, now) < constants_.witnessTrustWindow;
}

// Witness readings do not move sessions yet: samples are not stored, blocked panes pin nothing and working
// panes promote nothing.
void StatusEngine::applyWitnessSample(const WitnessSample&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::restartWitnessRestRun(SessionSnapshot&, TimePoint) const {}
void StatusEngine::pinFromWitnessBlockedIfDue(SessionSnapshot&, const std::string&, TimePoint) const {}
void StatusEngine::promoteFromWitnessWorkingIfDue(SessionSnapshot&, TimePoint) const {}

} // namespace vidav
