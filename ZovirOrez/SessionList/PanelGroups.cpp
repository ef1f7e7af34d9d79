#include "ZovirOrez/SessionList/PanelGroups.h"

#include "ZovirOrez/Session/ProjectFolders.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <climits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace vidav {

namespace {

/// Where a placed card sits: a workspace or folder group by label, or a trailing bucket by name.
struct PanelFoldPlace {
    bool bucket = false;
    std::string name;
    bool operator==(const PanelFoldPlace&) const = default;
};

using PanelFoldMembers = std::vector<const PanelGroupMember*>;

/// First position of each entry of `list`.
std::unordered_map<std::string_view, int> panelFoldPositions(const std::vector<std::string>& list) {
    std::unordered_map<std::string_view, int> positions;
    positions.reserve(list.size());
    for (std::size_t index = 0; index < list.size(); ++index)
        positions.emplace(list[index], static_cast<int>(index));
    return positions;
}

int panelFoldPosition(const std::unordered_map<std::string_view, int>& positions, std::string_view entry) {
    const auto found = positions.find(entry);
    return found == positions.end() ? INT_MAX : found->second;
}

bool panelFoldHasWorkspaceLabel(const std::string* label) {
    return label && !trimmedSpacesAndTabs(*label).empty();
}

std::optional<std::string_view> panelFoldView(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

/// The default order inside a group: needs input, working, at rest (a shown flare before suppressed flares
/// and idle cards), each newest first, then by id.
auto panelFoldDefaultKey(const PanelGroupMember& member) {
    const auto& session = *member.session;
    int bucketPlace = 2;
    if (session.status == AgentActivity::needsInput)
        bucketPlace = 0;
    else if (session.status == AgentActivity::working || session.status == AgentActivity::workingBackground)
        bucketPlace = 1;
    const int flarePlace =
        session.status == AgentActivity::finishedFlare ? (session.flareSuppressed ? 1 : 0) : 1;
    return std::make_tuple(bucketPlace, flarePlace, -panelClockReference(session).time_since_epoch().count(),
                           std::string_view(*member.id));
}

} // namespace

PanelGroupKind PanelGroup::kind() const {
    return header.starts_with(PanelGrouping::trailingHeader("")) ? PanelGroupKind::trailing
                                                                 : PanelGroupKind::workspace;
}

std::string PanelGroup::workspaceLabel() const {
    return kind() == PanelGroupKind::trailing ? std::string() : header;
}

TimePoint panelClockReference(const SessionSnapshot& session) {
    return session.isTombstone && session.failure ? session.failure->occurredAt : session.enteredBucketAt;
}

namespace PanelGrouping {

void orderNeedsYou(std::vector<std::pair<const std::string*, const SessionSnapshot*>>& needsYou) {
    std::sort(needsYou.begin(), needsYou.end(), [](const auto& left, const auto& right) {
        const bool leftFailed = left.second->holdsUnseenFailure();
        const bool rightFailed = right.second->holdsUnseenFailure();
        if (leftFailed != rightFailed)
            return leftFailed;
        const TimePoint leftSince = panelClockReference(*left.second);
        const TimePoint rightSince = panelClockReference(*right.second);
        if (leftSince != rightSince)
            return leftSince < rightSince;
        return *left.first < *right.first;
    });
}

PanelFolderPlace folderPlace(const std::optional<std::string>& cwd) {
    const auto view = panelFoldView(cwd);
    auto label = ProjectFolders::projectFolderLabel(view);
    const auto path = ProjectFolders::projectFolderPath(view);
    if (!label || !path)
        return {};
    return {std::move(label), canonicalFolderPath(*path)};
}

PanelGroups derivePanelGroups(const PanelGroupsInput& input) {
    std::vector<PanelGroupMember> members;
    members.reserve(input.sessions.size());
    const auto lookup = [](const std::map<std::string, std::string>& map, const std::string& id) {
        const auto found = map.find(id);
        return found == map.end() ? nullptr : &found->second;
    };
    for (const auto& [id, session] : input.sessions)
        members.push_back({&id, &session, lookup(input.paneWorkspace, id), lookup(input.panePinKeys, id),
                           lookup(input.cardOrderKeys, id)});
    return derivePanelGroups(members, input.cooling, input.pins, input.order, input.cardOrder,
                             input.cardHomes);
}

PanelGroups derivePanelGroups(const SessionMap& sessions,
                              const std::map<std::string, std::string>& paneWorkspace) {
    return derivePanelGroups(PanelGroupsInput{sessions,
                                              paneWorkspace,
                                              PanelPins::none(),
                                              {},
                                              {},
                                              PanelGroupOrder::none(),
                                              PanelCardOrder::none(),
                                              PanelCardHomes::none(),
                                              {}});
}

PanelGroups derivePanelGroups(const std::vector<PanelGroupMember>& members, const SessionMap& cooling,
                              const PanelPins& pins, const PanelGroupOrder& order,
                              const PanelCardOrder& cardOrder, const PanelCardHomes& cardHomes) {
    // The needs-you list: cards that need input, and cards cooling down after an answer, ordered by the
    // frozen snapshot so an answered card keeps its place while it cools.
    std::vector<std::pair<const std::string*, const SessionSnapshot*>> needsYou;
    PanelFoldMembers placed;
    placed.reserve(members.size());
    for (const auto& member : members) {
        const auto cool = cooling.find(*member.id);
        if (cool != cooling.end())
            needsYou.emplace_back(member.id, &cool->second);
        else if (member.session->status == AgentActivity::needsInput)
            needsYou.emplace_back(member.id, member.session);
        else
            placed.push_back(&member);
    }
    orderNeedsYou(needsYou);

    // Placement: the workspace label wins, then the desktop-app sections, then the project folder, then the
    // terminal bucket.
    std::map<std::string, PanelFoldMembers> workspaces;
    std::map<std::string, PanelFoldMembers> buckets;
    std::map<std::string, PanelFoldMembers> folders;
    std::map<std::string, std::string> leafByPath;
    for (const auto* member : placed) {
        const auto& session = *member->session;
        if (panelFoldHasWorkspaceLabel(member->workspace)) {
            workspaces[strippedWorkspaceLabel(*member->workspace)].push_back(member);
            continue;
        }
        if (session.source == "virare" || session.source == "claudechat") {
            buckets[session.sourceLabel()].push_back(member);
            continue;
        }
        if (isCodexAppSession(session) || isCodexManagedWorktreeSession(session)) {
            buckets[std::string(codexAppBucket)].push_back(member);
            continue;
        }
        // The folder's place costs string work per card: a caller that keeps it per card spares every fold.
        PanelFolderPlace worked;
        const PanelFolderPlace& place =
            member->folder ? *member->folder : (worked = folderPlace(session.cwd));
        if (place.label && place.canonicalPath) {
            folders[*place.canonicalPath].push_back(member);
            leafByPath.insert_or_assign(*place.canonicalPath, *place.label);
            continue;
        }
        buckets[noPaneBucket(session)].push_back(member);
    }
    const auto folderLabels = folderGroupLabels(leafByPath);
    for (auto& [path, inFolder] : folders) {
        auto& group = workspaces[folderLabels.at(path)];
        group.insert(group.end(), inFolder.begin(), inFolder.end());
    }

    // Homes: a card the user dragged into another workspace or folder group lives there while it exists.
    if (!cardHomes.byKey.empty()) {
        std::unordered_set<std::string> existing;
        for (const auto& [label, inGroup] : workspaces)
            existing.insert(label);
        std::unordered_map<const PanelGroupMember*, PanelFoldPlace> placeOf;
        for (const auto& [label, inGroup] : workspaces)
            for (const auto* member : inGroup)
                placeOf[member] = {false, label};
        for (const auto& [bucket, inBucket] : buckets)
            for (const auto* member : inBucket)
                placeOf[member] = {true, bucket};
        PanelFoldMembers byId = placed;
        std::sort(byId.begin(), byId.end(),
                  [](const auto* left, const auto* right) { return *left->id < *right->id; });
        for (const auto* member : byId) {
            if (!member->pinKey)
                continue;
            const auto home = cardHomes.byKey.find(*member->pinKey);
            if (home == cardHomes.byKey.end() || !existing.contains(home->second))
                continue;
            auto& place = placeOf.at(member);
            if (!place.bucket && place.name == home->second)
                continue;
            auto& groups = place.bucket ? buckets : workspaces;
            const auto from = groups.find(place.name);
            std::erase(from->second, member);
            if (from->second.empty())
                groups.erase(from);
            workspaces[home->second].push_back(member);
            place = {false, home->second};
        }
    }

    // Group order: pinned headers, then the stored order, then workspace and folder groups by name, then the
    // terminal bucket, then the other buckets by name.
    struct PanelFoldRecord {
        int pin;
        int ordered;
        int tail;
        std::string header;
        PanelFoldMembers* members;
    };
    const auto pinnedHeaders = panelFoldPositions(pins.pinnedWorkspaces);
    const auto orderedHeaders = panelFoldPositions(order.labels);
    std::vector<PanelFoldRecord> records;
    records.reserve(workspaces.size() + buckets.size());
    for (auto& [label, inGroup] : workspaces)
        records.push_back({panelFoldPosition(pinnedHeaders, label), panelFoldPosition(orderedHeaders, label),
                           0, label, &inGroup});
    for (auto& [bucket, inBucket] : buckets) {
        std::string header = trailingHeader(bucket);
        records.push_back({panelFoldPosition(pinnedHeaders, header),
                           panelFoldPosition(orderedHeaders, header), unrankedTailSeat(bucket),
                           std::move(header), &inBucket});
    }
    std::sort(records.begin(), records.end(), [](const auto& left, const auto& right) {
        return std::tie(left.pin, left.ordered, left.tail, left.header) <
               std::tie(right.pin, right.ordered, right.tail, right.header);
    });

    PanelGroups result;
    result.pinned.reserve(needsYou.size());
    for (const auto& [id, snapshot] : needsYou)
        result.pinned.push_back(*id);
    const auto pinnedCards = panelFoldPositions(pins.pinnedSessions);
    result.groups.reserve(records.size());
    for (auto& record : records) {
        const auto stored = cardOrder.byGroup.find(record.header);
        const auto manual = stored == cardOrder.byGroup.end() ? std::unordered_map<std::string_view, int>{}
                                                              : panelFoldPositions(stored->second);
        using CardKey = std::tuple<int, int, decltype(panelFoldDefaultKey(*record.members->front()))>;
        std::vector<std::pair<CardKey, const PanelGroupMember*>> keyed;
        keyed.reserve(record.members->size());
        for (const auto* member : *record.members) {
            const int pinned = member->pinKey ? panelFoldPosition(pinnedCards, *member->pinKey) : INT_MAX;
            const int manualSeat =
                panelFoldPosition(manual, member->orderKey ? *member->orderKey : *member->id);
            keyed.emplace_back(CardKey{pinned, manualSeat, panelFoldDefaultKey(*member)}, member);
        }
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& left, const auto& right) { return left.first < right.first; });
        PanelGroup group{std::move(record.header), {}};
        group.ids.reserve(keyed.size());
        for (const auto& [key, member] : keyed)
            group.ids.push_back(*member->id);
        result.groups.push_back(std::move(group));
    }
    return result;
}

} // namespace PanelGrouping

} // namespace vidav
