#include "ZovirOrez/SessionList/PanelPinsStore.h"

#include "ZovirOrez/SessionList/PanelGroupOrder.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/SessionList/PanelStoreData.h"

#include <algorithm>

namespace vidav::PanelPinsStore {

namespace {

bool comesBackPinned(const std::string& cardKey) {
    if (cardKey.starts_with("claudechat|") || cardKey.starts_with("virare|"))
        return false;
    constexpr std::string_view codexPrefix = "codex|";
    if (cardKey.starts_with(codexPrefix) &&
        PanelGrouping::isCodexManagedWorktree(cardKey.substr(codexPrefix.size())))
        return false;
    return true;
}

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

} // namespace

std::vector<std::string> list(std::string_view forKey, const SettingsBackend& defaults) {
    auto stored = PanelStoreData::stringArray(defaults, std::string(forKey));
    if (!stored)
        return {};
    if (forKey != sessionsKey)
        return std::move(*stored);
    std::erase_if(*stored, [](const std::string& cardKey) { return !comesBackPinned(cardKey); });
    return std::move(*stored);
}

void toggle(const std::string& entry, std::string_view forKey, SettingsBackend& defaults) {
    auto pins = list(forKey, defaults);
    if (contains(pins, entry))
        std::erase(pins, entry);
    else
        pins.insert(pins.begin(), entry);
    PanelStoreData::writeStringArray(defaults, std::string(forKey), pins);
}

void moveWorkspace(const std::string& label, std::size_t index, const std::vector<std::string>& drawn,
                   SettingsBackend& defaults) {
    auto pins = list(workspacesKey, defaults);
    if (!contains(pins, label) || !contains(drawn, label))
        return;
    if (!std::all_of(drawn.begin(), drawn.end(), [&](const auto& each) { return contains(pins, each); }))
        return;
    PanelStoreData::writeStringArray(defaults, std::string(workspacesKey),
                                     PanelGroupOrder(pins).moved(label, index, drawn).labels);
}

} // namespace vidav::PanelPinsStore
