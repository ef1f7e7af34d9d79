// The stored order of cards within each group ("panelCardOrder").
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/PanelCardOrder.h"

#include <string_view>

namespace vidav::PanelCardOrderStore {

inline constexpr std::string_view key = "panelCardOrder";

/// No manual order when the key is absent or holds anything but data of an object of string arrays.
PanelCardOrder load(const SettingsBackend& defaults);

} // namespace vidav::PanelCardOrderStore
