// The stored groups cards were dragged into ("panelCardHomes").
#pragma once

#include "Vidav/SessionList/PanelCardHomes.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <string_view>

namespace vidav::PanelCardHomeStore {

inline constexpr std::string_view key = "panelCardHomes";

/// No homes when the key is absent or holds anything but data of an object of strings.
PanelCardHomes load(const SettingsBackend& defaults);

} // namespace vidav::PanelCardHomeStore
