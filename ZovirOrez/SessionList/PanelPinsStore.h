// The stored pin lists: sessions ("pinnedSessions") and workspaces ("pinnedWorkspaces"), most recent first.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::PanelPinsStore {

inline constexpr std::string_view sessionsKey = "pinnedSessions";
inline constexpr std::string_view workspacesKey = "pinnedWorkspaces";

/// One pin list; empty when the key is absent or holds anything but data of a string array. Pinned
/// sessions leave out app cards ("claudechat|", "virare|") and Codex cards of Codex-managed worktrees, which
/// never come back pinned.
std::vector<std::string> list(std::string_view forKey, const SettingsBackend& defaults);
/// Unpins every occurrence of `entry`, or pins it in front.
void toggle(const std::string& entry, std::string_view forKey, SettingsBackend& defaults);
/// Moves a pinned workspace to `index` among the labels drawn now; nothing changes unless the workspace
/// and every drawn label are pinned.
void moveWorkspace(const std::string& label, std::size_t index, const std::vector<std::string>& drawn,
                   SettingsBackend& defaults);

} // namespace vidav::PanelPinsStore
