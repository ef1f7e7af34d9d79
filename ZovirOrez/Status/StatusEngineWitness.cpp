// The terminal multiplexer's pane readings: when they are trusted and what they may change.
#include "ZovirOrez/Status/StatusEngineRules.h"

namespace vidav::status_engine {

bool usableWitness(const SessionSnapshot& session, TimePoint now, const StatusConstants& constants) {
    if (session.witnessIsStandIn || !session.witnessStatus)
        return false;
    if (*session.witnessStatus != WitnessSample::PaneStatus::unknown)
        return true;
    // "unknown" is trusted only briefly.
    return session.witnessSince && now - *session.witnessSince < constants.witnessTrustWindow;
}

// Witness readings do not move sessions yet: samples are not stored, blocked panes pin nothing and working
// panes promote nothing.
void applyWitnessSample(const WitnessSample&, SessionSnapshot&, TimePoint, const StatusConstants&) {}
void restartWitnessRestRun(SessionSnapshot&, TimePoint) {}
void pinFromWitnessBlockedIfDue(SessionSnapshot&, const std::string&, TimePoint, const StatusConstants&) {}
void promoteFromWitnessWorkingIfDue(SessionSnapshot&, TimePoint, const StatusConstants&) {}

} // namespace vidav::status_engine
