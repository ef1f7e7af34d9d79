#include "ZovirOrez/SessionList/PanelCardOrderStore.h"

#include "ZovirOrez/SessionList/PanelStoreData.h"

namespace vidav::PanelCardOrderStore {

PanelCardOrder load(const SettingsBackend& defaults) {
    auto stored = PanelStoreData::stringArrayObject(defaults, std::string(key));
    if (!stored)
        return PanelCardOrder::none();
    return PanelCardOrder{std::move(*stored)};
}

} // namespace vidav::PanelCardOrderStore
