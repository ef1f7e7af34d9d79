#include "ZovirOrez/SessionList/PanelGroupOrderStore.h"

#include "ZovirOrez/SessionList/PanelStoreData.h"

namespace vidav::PanelGroupOrderStore {

PanelGroupOrder load(const SettingsBackend& defaults) {
    auto stored = PanelStoreData::stringArray(defaults, std::string(key));
    if (!stored)
        return PanelGroupOrder::none();
    return PanelGroupOrder(*stored);
}

void save(SettingsBackend& defaults, const PanelGroupOrder& order) {
    PanelStoreData::writeStringArray(defaults, std::string(key), order.labels);
}

} // namespace vidav::PanelGroupOrderStore
