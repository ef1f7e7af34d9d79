// Folds the stored panel groups of the old per-terminal sections ("No workspace · iTerm2", …) into the one
// terminal section, so the user's group order, pins, collapsed groups and card order carry over.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"

#include <cstddef>
#include <string_view>

namespace vidav::TerminalSectionMigration {

/// Set once the stores were rewritten, or nothing needed it.
inline constexpr std::string_view doneFlag = "terminalSectionMerged_v1";
/// The most card keys the terminal section's manual order keeps after the merge.
inline constexpr std::size_t maxMergedCardKeys = 48;

/// A header of a section that no longer exists: "No workspace · " with a bucket after it that is neither the
/// terminal nor an app section.
bool isRetiredLabel(std::string_view label);

/// Runs the Codex app-section migration, then rewrites "panelGroupOrder", "pinnedWorkspaces",
/// "collapsedPanelGroups" and "panelCardOrder" once. Values that do not decode are left alone.
void migrateIfNeeded(SettingsBackend& defaults);

} // namespace vidav::TerminalSectionMigration
