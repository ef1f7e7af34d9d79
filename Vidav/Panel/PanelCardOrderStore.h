// The stored order of cards within each group ("panelCardOrder").
#pragma once

#include "Vidav/SessionList/PanelCardOrder.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <string_view>

namespace vidav::PanelCardOrderStore {

inline constexpr std::string_view key = "panelCardOrder";

/// No manual order when the key is absent or holds anything but data of an object of string arrays.
PanelCardOrder load(const SettingsBackend& defaults);

} // namespace vidav::PanelCardOrderStore
