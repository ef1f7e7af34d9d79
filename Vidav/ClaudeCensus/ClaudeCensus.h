// What is left of Claude's child sessions outside the application state: re-applying the child-session mode
// to known cards and the rows of separated children. Stand-in: changes nothing until those arrive; the census
// and the child runs themselves live on the state.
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

    virtual void reconcileSeparatedChildRows(const std::optional<std::string>& endedSession) {
        (void)endedSession;
    }
    /// Re-applies "pluginSessionMode" to the Claude child, print-mode and background cards; true when a
    /// card changed.
    virtual bool applyClaudeChildModeToKnownSessions() { return false; }
};

} // namespace vidav
