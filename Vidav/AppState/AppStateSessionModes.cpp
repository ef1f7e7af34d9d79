// "pluginSessionMode", and the dispatcher that re-applies it to every known card when it changes: the
// Codex and Cursor subsession channels and the Claude child modes, each pass of the mode's row.
#include "Vidav/AppState/AppState.h"

namespace vidav {

std::string AppState::pluginSessionMode() const {
    return settings_.string("pluginSessionMode").value_or("merge");
}

void AppState::applyCurrentPluginSessionMode(bool persist) {
    const std::string mode = pluginSessionMode();
    // Every pass of the row runs, whatever the ones before it answered.
    bool changed = false;
    if (mode == "separate") {
        changed |= separateMergedCodexSubagents();
        changed |= separateMergedCursorSubagents();
        changed |= applyClaudeChildModeToKnownSessions();
    } else if (mode == "merge") {
        changed |= applyCodexSubsessionModeToKnownSessions();
        changed |= applyCursorSubsessionModeToKnownSessions();
        changed |= applyClaudeChildModeToKnownSessions();
    } else if (mode == "hide") {
        changed |= applyCodexSubsessionModeToKnownSessions();
        changed |= hideMergedCodexSubagents();
        changed |= applyCursorSubsessionModeToKnownSessions();
        changed |= applyClaudeChildModeToKnownSessions();
    } else {
        return;
    }
    if (!changed)
        return;
    if (persist) {
        scheduleSave();
        startRotationIfNeeded();
    }
    refreshDerivedState(clock_());
}

} // namespace vidav
