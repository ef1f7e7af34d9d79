// The background-task ledger: work the agent left running after its turn.
#include "ZovirOrez/Status/StatusEngineRules.h"

namespace vidav::status_engine {

// The ledger is not kept yet: launches, kills, monitors and completions leave it as it is.
void learnMonitorFromWake(const HookEvent&, SessionSnapshot&, TimePoint) {}
void completeLedgerTaskFromEnvelope(const HookEvent&, SessionSnapshot&, TimePoint) {}
void openLedgerEntryForExplicitLaunch(const HookEvent&, SessionSnapshot&, TimePoint) {}
void applyLaunchResult(const HookEvent&, SessionSnapshot&, TimePoint) {}
void applyShellKill(const HookEvent&, SessionSnapshot&, TimePoint) {}
void learnMonitorFromArm(const HookEvent&, SessionSnapshot&, TimePoint) {}
void restateLedger(const HookEvent&, SessionSnapshot&, TimePoint) {}
void removeLedgerEntries(const std::vector<std::string>&, SessionSnapshot&, TimePoint) {}

} // namespace vidav::status_engine
