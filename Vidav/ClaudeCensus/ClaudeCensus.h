// Claude's child sessions as the application state uses them. Stand-in: folds nothing until the child runs
// (print runs, parked jobs, spares and the fold pass) arrive; the census itself lives on the state.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/DiscoveredSession.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <string>

namespace vidav {

class ClaudeCensus {
public:
    virtual ~ClaudeCensus() = default;

    /// Adopters, asked in this order; each gives the event re-addressed to the card that took it.
    virtual std::optional<HookEvent> parkedJobFoldedEvent(const HookEvent& event) {
        (void)event;
        return std::nullopt;
    }
    virtual void reconcileSeparatedChildRows(const std::optional<std::string>& endedSession) {
        (void)endedSession;
    }
    /// Re-applies "pluginSessionMode" to the Claude child, print-mode and background cards; true when a
    /// card changed.
    virtual bool applyClaudeChildModeToKnownSessions() { return false; }
};

} // namespace vidav
