// Watches the agents' processes behind the cards. Stand-in: watches nothing until discovery arrives.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"

#include <string>

namespace vidav {

class ProcessTracking {
public:
    virtual ~ProcessTracking() = default;

    /// Finds the card's agent process and watches it for its exit.
    virtual void tryMonitorSession(const std::string& sessionId) { (void)sessionId; }
    virtual void stopMonitor(const std::string& sessionId) { (void)sessionId; }
    /// Stops watching every card's process.
    virtual void stopAllMonitors() {}
    /// Removes a Codex subagent's own card once it is folded under its parent.
    virtual void withdrawStandaloneCodexSubagentCard(const HookEvent& event, const std::string& parentKey) {
        (void)event;
        (void)parentKey;
    }
    /// Reads the card's model from its agent's files when the card has none yet.
    virtual void maybeBackfillModel(const std::string& sessionId) { (void)sessionId; }
    virtual void reconcileSeparatedCodexSubagentRows() {}
};

} // namespace vidav
