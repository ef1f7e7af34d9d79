#include "ZovirOrez/SessionList/PanelCardOrderStore.h"

#include "ZovirOrez/SessionList/PanelStoreData.h"

namespace vidav::PanelCardOrderStore {

PanelCardOrder load(const SettingsBackend& defaults) {
    auto stored = PanelStoreData::stringArrayObject(defaults, std::string(key));
    if (!stored)
        return PanelCardOrder::none();
    return PanelCardOrder{std::move(*stored)};
}

void save(SettingsBackend& defaults, const PanelCardOrder& order) {
    JSONValue document = JSONValue::object();
    for (const auto& [group, keys] : order.byGroup)
        document[group] = keys;
    PanelStoreData::write(defaults, std::string(key), document);
}

} // namespace vidav::PanelCardOrderStore
