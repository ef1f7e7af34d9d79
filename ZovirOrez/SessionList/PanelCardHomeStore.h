// The stored groups cards were dragged into ("panelCardHomes").
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/PanelCardHomes.h"

#include <string_view>

namespace vidav::PanelCardHomeStore {

inline constexpr std::string_view key = "panelCardHomes";

/// No homes when the key is absent or holds anything but data of an object of strings.
PanelCardHomes load(const SettingsBackend& defaults);
/// Writes the homes as data of a JSON object from card key to group label.
void save(SettingsBackend& defaults, const PanelCardHomes& homes);

} // namespace vidav::PanelCardHomeStore
