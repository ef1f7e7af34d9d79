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
        changed |= codexSubsessions_->separateRows();
        changed |= cursorSubsessions_->separateRows();
        changed |= claude_->children().applyModeToKnownSessions();
    } else if (mode == "merge") {
        changed |= codexSubsessions_->applyModeToKnownSessions();
        changed |= cursorSubsessions_->applyModeToKnownSessions();
        changed |= claude_->children().applyModeToKnownSessions();
    } else if (mode == "hide") {
        changed |= codexSubsessions_->applyModeToKnownSessions();
        changed |= codexSubsessions_->hideRows();
        changed |= cursorSubsessions_->applyModeToKnownSessions();
        changed |= claude_->children().applyModeToKnownSessions();
    } else {
        return;
    }
    if (!changed)
        return;
    if (persist) {
        scheduleSave();
        completions_->startRotationIfNeeded();
    }
    refreshDerivedState(clock_());
}

} // namespace vidav
