// The stored groups cards were dragged into ("panelCardHomes").
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/PanelCardHomes.h"

#include <string_view>

namespace vidav::PanelCardHomeStore {

inline constexpr std::string_view key = "panelCardHomes";

/// No homes when the key is absent or holds anything but data of an object of strings.
PanelCardHomes load(const SettingsBackend& defaults);

} // namespace vidav::PanelCardHomeStore
