// Small readings of a session shared by the status engine's rule files. Internal to the engine.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/StatusModel.h"

#include <chrono>
#include <optional>
#include <string>

namespace vidav::status_engine {

/// Working or working in the background.
inline bool isRunning(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground;
}

/// A subagent that runs or waits keeps its parent running.
inline bool hasActiveSubagent(const SessionSnapshot& session) {
    return session.activeSubagentCount() > 0;
}

/// Seconds from `earlier` to `later` (negative when `later` comes first).
inline double secondsBetween(TimePoint earlier, TimePoint later) {
    return std::chrono::duration<double>(later - earlier).count();
}

inline TimePoint afterSeconds(TimePoint start, double seconds) {
    return start + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

/// A payload key that counts only when it holds text: trimmed, and absent when blank.
std::optional<std::string> payloadText(const HookEvent& event, const char* key);

/// The event's subagent id, trimmed; absent for the main agent (no id, or a blank one).
std::optional<std::string> subagentId(const HookEvent& event);

} // namespace vidav::status_engine
