// The stored order of cards within each group ("panelCardOrder").
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/PanelCardOrder.h"

#include <string_view>

namespace vidav::PanelCardOrderStore {

inline constexpr std::string_view key = "panelCardOrder";

/// No manual order when the key is absent or holds anything but data of an object of string arrays.
PanelCardOrder load(const SettingsBackend& defaults);
/// Writes the order as data of a JSON object from group label to its array of card keys.
void save(SettingsBackend& defaults, const PanelCardOrder& order);

} // namespace vidav::PanelCardOrderStore
