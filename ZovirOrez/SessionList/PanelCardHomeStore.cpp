#include "ZovirOrez/SessionList/PanelCardHomeStore.h"

#include "ZovirOrez/SessionList/PanelStoreData.h"
#include "ZovirOrez/Support/JSONValue.h"

namespace vidav::PanelCardHomeStore {

PanelCardHomes load(const SettingsBackend& defaults) {
    auto data = defaults.string(std::string(key));
    if (!data)
        return PanelCardHomes::none();
    auto parsed = parseJSON(*data);
    if (!parsed || !parsed->is_object())
        return PanelCardHomes::none();
    PanelCardHomes homes;
    for (auto entry = parsed->begin(); entry != parsed->end(); ++entry) {
        if (!entry.value().is_string())
            return PanelCardHomes::none();
        homes.byKey[entry.key()] = entry.value().get<std::string>();
    }
    return homes;
}

void save(SettingsBackend& defaults, const PanelCardHomes& homes) {
    JSONValue document = JSONValue::object();
    for (const auto& [cardKey, group] : homes.byKey)
        document[cardKey] = group;
    PanelStoreData::write(defaults, std::string(key), document);
}

} // namespace vidav::PanelCardHomeStore
