#include "Vidav/Shell/CodexAppSectionMigration.h"

#include "ZovirOrez/SessionList/PanelCardOrderStore.h"
#include "ZovirOrez/SessionList/PanelCollapseStore.h"
#include "ZovirOrez/SessionList/PanelGroupOrder.h"
#include "ZovirOrez/SessionList/PanelGroupOrderStore.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"
#include "ZovirOrez/SessionList/PanelStoreData.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>
#include <set>

namespace vidav::CodexAppSectionMigration {

namespace {

void renameInList(SettingsBackend& defaults, const std::string& key) {
    auto labels = PanelStoreData::stringArray(defaults, key);
    if (!labels || std::find(labels->begin(), labels->end(), legacyHeader()) == labels->end())
        return;
    std::replace(labels->begin(), labels->end(), legacyHeader(), std::string(PanelGrouping::codexAppHeader));
    PanelStoreData::writeStringArray(defaults, key, PanelGroupOrder(*labels).labels);
}

void renameInCollapsed(SettingsBackend& defaults) {
    const std::string key(PanelCollapseStore::key);
    auto labels = PanelStoreData::stringArray(defaults, key);
    if (!labels || std::find(labels->begin(), labels->end(), legacyHeader()) == labels->end())
        return;
    std::set<std::string> collapsed(labels->begin(), labels->end());
    collapsed.erase(legacyHeader());
    collapsed.emplace(PanelGrouping::codexAppHeader);
    PanelStoreData::writeSortedSet(defaults, key, collapsed);
}

void mergeCardOrder(SettingsBackend& defaults) {
    const std::string key(PanelCardOrderStore::key);
    auto document = PanelStoreData::document(defaults, key);
    if (!document || !PanelStoreData::stringArrayObject(defaults, key))
        return;
    auto legacy = document->find(legacyHeader());
    if (legacy == document->end())
        return;
    const auto legacyKeys = PanelStoreData::strings(*legacy).value_or(std::vector<std::string>{});
    document->erase(legacyHeader());

    const std::string newHeader(PanelGrouping::codexAppHeader);
    std::vector<std::string> merged;
    if (auto existing = document->find(newHeader); existing != document->end())
        merged = PanelStoreData::strings(*existing).value_or(std::vector<std::string>{});
    const auto existingCount = merged.size();
    for (const auto& cardKey : legacyKeys)
        if (std::find(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(existingCount), cardKey) ==
            merged.begin() + static_cast<std::ptrdiff_t>(existingCount))
            merged.push_back(cardKey);
    if (merged.size() > maxMergedCardKeys)
        merged.resize(maxMergedCardKeys);
    (*document)[newHeader] = merged;
    PanelStoreData::write(defaults, key, *document);
}

} // namespace

const std::string& legacyHeader() {
    static const std::string header =
        std::string(PanelGrouping::noWorkspaceHeader) + std::string(PanelGrouping::headerSeparator) + "Codex";
    return header;
}

void migrateIfNeeded(SettingsBackend& defaults) {
    const std::string flag(doneFlag);
    if (defaults.boolean(flag).value_or(false))
        return;
    renameInList(defaults, std::string(PanelGroupOrderStore::key));
    renameInList(defaults, std::string(PanelPinsStore::workspacesKey));
    renameInCollapsed(defaults);
    mergeCardOrder(defaults);
    defaults.setValue(flag, true);
}

} // namespace vidav::CodexAppSectionMigration
