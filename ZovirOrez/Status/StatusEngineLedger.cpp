// The background-task ledger: work the agent left running after its turn.
#include "ZovirOrez/Status/StatusEngine.h"

namespace vidav {

// The ledger is not kept yet: launches, kills, monitors and completions leave it as it is.
void StatusEngine::learnMonitorFromWake(const HookEvent&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::completeLedgerTaskFromEnvelope(const HookEvent&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::openLedgerEntryForExplicitLaunch(const HookEvent&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::applyLaunchResult(const HookEvent&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::applyShellKill(const HookEvent&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::learnMonitorFromArm(const HookEvent&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::restateLedger(const HookEvent&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::removeLedgerEntries(const std::vector<std::string>&, SessionSnapshot&, TimePoint) const {}

} // namespace vidav
