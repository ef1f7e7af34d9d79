#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

namespace vidav {

/// A subagent's card made from its parent's row runs in the parent's terminal and folder: it takes every fact
/// the parent knows of them that the card does not know itself, so a jump from it reaches the same pane.
inline void fillTerminalFactsFromParent(SessionSnapshot& card, const SessionSnapshot& parent) {
    const auto fill = [](std::optional<std::string>& field, const std::optional<std::string>& from) {
        if (!field)
            field = from;
    };
    fill(card.cwd, parent.cwd);
    fill(card.model, parent.model);
    fill(card.permissionMode, parent.permissionMode);
    fill(card.termApp, parent.termApp);
    fill(card.itermSessionId, parent.itermSessionId);
    fill(card.ttyPath, parent.ttyPath);
    fill(card.kittyWindowId, parent.kittyWindowId);
    fill(card.tmuxPane, parent.tmuxPane);
    fill(card.tmuxClientTty, parent.tmuxClientTty);
    fill(card.tmuxEnv, parent.tmuxEnv);
    if (!card.termBundleId && parent.termBundleId) {
        card.termBundleId = parent.termBundleId;
        card.codexAppBundleIsProcessGuess = parent.codexAppBundleIsProcessGuess;
    }
    fill(card.cmuxSurfaceId, parent.cmuxSurfaceId);
    fill(card.cmuxWorkspaceId, parent.cmuxWorkspaceId);
    fill(card.zellijPaneId, parent.zellijPaneId);
    fill(card.zellijSessionName, parent.zellijSessionName);
    fill(card.weztermPaneId, parent.weztermPaneId);
    fill(card.remoteHostId, parent.remoteHostId);
    fill(card.remoteHostName, parent.remoteHostName);
}

} // namespace vidav
