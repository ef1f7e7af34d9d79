#include "ZovirOrez/SessionList/PanelGroups.h"

#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <filesystem>

namespace vidav::PanelGrouping {

namespace {

template <typename Map> std::optional<std::string> lookup(const Map& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::size_t rankIn(const std::vector<std::string>& list, const std::string& value) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), value) - list.begin());
}

} // namespace

std::string naturalHeader(const SessionSnapshot& card, const std::optional<std::string>& workspace) {
    if (workspace && !workspace->empty())
        return *workspace;
    std::string header(noWorkspaceHeader);
    if (card.cwd && !card.cwd->empty()) {
        std::string folder = *card.cwd;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        header += std::string(headerSeparator) + std::filesystem::path(folder).filename().string();
    }
    return header;
}

std::string sessionPinKey(const std::optional<std::string>& paneName, const std::optional<std::string>& cwd,
                          const std::string& source) {
    if (paneName) {
        std::string trimmedName = trimmed(*paneName);
        if (!trimmedName.empty())
            return trimmedName;
    }
    return source + "|" + cwd.value_or("");
}

PanelGroups derivePanelGroups(const PanelGroupsInput& input) {
    std::vector<std::string> headers;
    std::vector<std::optional<std::string>> pinKeys;
    std::vector<std::string> orderKeys;
    headers.reserve(input.sessions.size());
    pinKeys.reserve(input.sessions.size());
    orderKeys.reserve(input.sessions.size());
    for (const auto& [id, card] : input.sessions) {
        headers.push_back(naturalHeader(card, lookup(input.paneWorkspace, id)));
        pinKeys.push_back(lookup(input.panePinKeys, id));
        orderKeys.push_back(lookup(input.cardOrderKeys, id).value_or(id));
    }
    std::vector<PanelGroupMember> members;
    members.reserve(input.sessions.size());
    std::size_t index = 0;
    for (const auto& entry : input.sessions) {
        members.push_back(
            {&entry.first, pinKeys[index] ? &*pinKeys[index] : nullptr, &headers[index], &orderKeys[index]});
        ++index;
    }
    return derivePanelGroups(members, input.pins, input.order, input.cardOrder, input.cardHomes);
}

PanelGroups derivePanelGroups(const std::vector<PanelGroupMember>& members, const PanelPins& pins,
                              const PanelGroupOrder& order, const PanelCardOrder& cardOrder,
                              const PanelCardHomes& cardHomes) {
    PanelGroups result;
    const auto& pinned = pins.pinnedSessions;
    std::vector<std::pair<std::size_t, std::string>> pinnedRanks;
    std::map<std::string, std::vector<const PanelGroupMember*>> grouped;
    for (const auto& member : members) {
        if (member.pinKey) {
            const std::size_t rank = rankIn(pinned, *member.pinKey);
            if (rank < pinned.size()) {
                pinnedRanks.emplace_back(rank, *member.id);
                continue;
            }
        }
        const auto home = member.pinKey ? cardHomes.home(*member.pinKey) : std::nullopt;
        grouped[home.value_or(*member.naturalHeader)].push_back(&member);
    }
    std::stable_sort(pinnedRanks.begin(), pinnedRanks.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    result.pinned.reserve(pinnedRanks.size());
    for (auto& [rank, id] : pinnedRanks)
        result.pinned.push_back(std::move(id));
    static const std::vector<std::string> noStoredOrder;
    for (auto& [header, ids] : grouped) {
        const auto stored = cardOrder.byGroup.find(header);
        const std::vector<std::string>& storedOrder =
            stored == cardOrder.byGroup.end() ? noStoredOrder : stored->second;
        if (!storedOrder.empty())
            std::stable_sort(ids.begin(), ids.end(), [&](const auto* left, const auto* right) {
                return rankIn(storedOrder, *left->orderKey) < rankIn(storedOrder, *right->orderKey);
            });
        PanelGroup group{header, {}};
        group.ids.reserve(ids.size());
        for (const auto* member : ids)
            group.ids.push_back(*member->id);
        result.groups.push_back(std::move(group));
    }
    std::stable_sort(result.groups.begin(), result.groups.end(), [&](const auto& left, const auto& right) {
        return rankIn(order.labels, left.header) < rankIn(order.labels, right.header);
    });
    return result;
}

} // namespace vidav::PanelGrouping
