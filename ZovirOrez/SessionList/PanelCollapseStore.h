// The stored labels of collapsed groups ("collapsedPanelGroups").
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"

#include <set>
#include <string>
#include <string_view>

namespace vidav::PanelCollapseStore {

inline constexpr std::string_view key = "collapsedPanelGroups";

/// Nothing collapsed when the key is absent or holds anything but data of a string array.
std::set<std::string> load(const SettingsBackend& defaults);
/// Collapses the group when it is expanded, expands it otherwise; stores the labels sorted.
void toggle(const std::string& label, SettingsBackend& defaults);

} // namespace vidav::PanelCollapseStore
