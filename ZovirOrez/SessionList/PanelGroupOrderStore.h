// The stored order of the panel's groups ("panelGroupOrder").
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/PanelGroupOrder.h"

#include <string_view>

namespace vidav::PanelGroupOrderStore {

inline constexpr std::string_view key = "panelGroupOrder";

/// The stored labels without repeats; no order when the key is absent or holds anything but data of a
/// string array.
PanelGroupOrder load(const SettingsBackend& defaults);
/// Writes the labels as data of a JSON array.
void save(SettingsBackend& defaults, const PanelGroupOrder& order);

} // namespace vidav::PanelGroupOrderStore
