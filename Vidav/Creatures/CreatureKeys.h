// The keys a card's creature rules target beside its session id, read by the compact wing and the card menu.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <string>

namespace vidav::CreatureKeys {

/// The card's terminal pane: its tmux pane; none without a card or a pane.
inline std::optional<std::string> paneKey(const SessionSnapshot* session) {
    return session == nullptr ? std::nullopt : session->tmuxPane;
}

/// The card's project: its folder; none without a card or a folder.
inline std::optional<std::string> projectKey(const SessionSnapshot* session) {
    return session == nullptr ? std::nullopt : session->cwd;
}

} // namespace vidav::CreatureKeys
