#include "ZovirOrez/SessionList/PanelCollapseStore.h"

#include "ZovirOrez/SessionList/PanelStoreData.h"

namespace vidav::PanelCollapseStore {

std::set<std::string> load(const SettingsBackend& defaults) {
    auto stored = PanelStoreData::stringArray(defaults, std::string(key));
    if (!stored)
        return {};
    return {stored->begin(), stored->end()};
}

void toggle(const std::string& label, SettingsBackend& defaults) {
    auto collapsed = load(defaults);
    if (collapsed.erase(label) == 0)
        collapsed.insert(label);
    PanelStoreData::writeSortedSet(defaults, std::string(key), collapsed);
}

} // namespace vidav::PanelCollapseStore
