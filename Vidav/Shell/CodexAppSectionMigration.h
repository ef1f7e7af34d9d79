// Renames the stored panel group of Codex app cards from its old header to its new one.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vidav::CodexAppSectionMigration {

/// Set once the header was rewritten, or nothing needed it.
inline constexpr std::string_view doneFlag = "codexAppSectionMigrated_v1";
/// The most card keys the new header's manual order keeps after the merge.
inline constexpr std::size_t maxMergedCardKeys = 48;

/// "No workspace · Codex": the header the Codex app's group had before.
const std::string& legacyHeader();

/// Rewrites the old header in "panelGroupOrder", "pinnedWorkspaces", "collapsedPanelGroups" and
/// "panelCardOrder", once. Values that do not decode are left alone.
void migrateIfNeeded(SettingsBackend& defaults);

} // namespace vidav::CodexAppSectionMigration
