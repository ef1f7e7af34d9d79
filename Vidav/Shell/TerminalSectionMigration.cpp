#include "Vidav/Shell/TerminalSectionMigration.h"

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
#include <string>
#include <vector>

namespace vidav::TerminalSectionMigration {

namespace {

bool anyRetired(const std::vector<std::string>& labels) {
    return std::ranges::any_of(labels, [](const std::string& label) { return isRetiredLabel(label); });
}

void mergeInList(SettingsBackend& defaults, const std::string& key) {
    auto labels = PanelStoreData::stringArray(defaults, key);
    if (!labels || !anyRetired(*labels))
        return;
    for (auto& label : *labels)
        if (isRetiredLabel(label))
            label = std::string(PanelGrouping::terminalHeader);
    PanelStoreData::writeStringArray(defaults, key, PanelGroupOrder(*labels).labels);
}

void mergeInCollapsed(SettingsBackend& defaults) {
    const std::string key(PanelCollapseStore::key);
    const auto labels = PanelStoreData::stringArray(defaults, key);
    if (!labels || !anyRetired(*labels))
        return;
    std::set<std::string> collapsed;
    for (const auto& label : *labels)
        if (!isRetiredLabel(label))
            collapsed.insert(label);
    collapsed.emplace(PanelGrouping::terminalHeader);
    PanelStoreData::writeSortedSet(defaults, key, collapsed);
}

void mergeCardOrder(SettingsBackend& defaults, const std::vector<std::string>& earlierGroupOrder) {
    const std::string key(PanelCardOrderStore::key);
    auto document = PanelStoreData::document(defaults, key);
    if (!document || !PanelStoreData::stringArrayObject(defaults, key))
        return;
    std::vector<std::string> retired;
    for (const auto& [label, keys] : document->items())
        if (isRetiredLabel(label))
            retired.push_back(label);
    if (retired.empty())
        return;
    // The sections the user had ordered first give their cards first; the rest follow by name.
    const auto rank = [&](const std::string& label) {
        const auto found = std::ranges::find(earlierGroupOrder, label);
        return found == earlierGroupOrder.end() ? earlierGroupOrder.size()
                                                : static_cast<std::size_t>(found - earlierGroupOrder.begin());
    };
    std::ranges::stable_sort(retired, [&](const std::string& a, const std::string& b) {
        const auto rankA = rank(a);
        const auto rankB = rank(b);
        return rankA != rankB ? rankA < rankB : a < b;
    });

    const std::string header(PanelGrouping::terminalHeader);
    std::vector<std::string> merged;
    if (auto existing = document->find(header); existing != document->end())
        merged = PanelStoreData::strings(*existing).value_or(std::vector<std::string>{});
    for (const auto& label : retired) {
        const auto keys = PanelStoreData::strings(document->at(label)).value_or(std::vector<std::string>{});
        document->erase(label);
        for (const auto& cardKey : keys)
            if (std::ranges::find(merged, cardKey) == merged.end())
                merged.push_back(cardKey);
    }
    if (merged.size() > maxMergedCardKeys)
        merged.resize(maxMergedCardKeys);
    (*document)[header] = merged;
    PanelStoreData::write(defaults, key, *document);
}

} // namespace

bool isRetiredLabel(std::string_view label) {
    const std::string prefix =
        std::string(PanelGrouping::noWorkspaceHeader) + std::string(PanelGrouping::headerSeparator);
    if (!label.starts_with(prefix))
        return false;
    const std::string_view bucket = label.substr(prefix.size());
    return !bucket.empty() && bucket != PanelGrouping::terminalBucket &&
           std::ranges::find(PanelGrouping::appSectionBuckets, bucket) ==
               std::end(PanelGrouping::appSectionBuckets);
}

void migrateIfNeeded(SettingsBackend& defaults) {
    CodexAppSectionMigration::migrateIfNeeded(defaults);
    const std::string flag(doneFlag);
    if (defaults.boolean(flag).value_or(false))
        return;
    const std::string groupOrderKey(PanelGroupOrderStore::key);
    const auto earlierGroupOrder =
        PanelStoreData::stringArray(defaults, groupOrderKey).value_or(std::vector<std::string>{});
    mergeInList(defaults, groupOrderKey);
    mergeInList(defaults, std::string(PanelPinsStore::workspacesKey));
    mergeInCollapsed(defaults);
    mergeCardOrder(defaults, earlierGroupOrder);
    defaults.setValue(flag, true);
}

} // namespace vidav::TerminalSectionMigration
