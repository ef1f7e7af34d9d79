#include "Vidav/Visibility/VisibilityPlacements.h"

#include "Vidav/Visibility/SessionFilters.h"
#include "ZovirOrez/Session/ProjectFolders.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav::VisibilityPlacements {

namespace {

using Placement = VisibilityPlacement;

/// The bucket id of an app-section header ("No workspace · Codex app" gives "codex app"); absent for others.
std::optional<std::string> bucketId(const std::string& header) {
    const std::string prefix =
        std::string(PanelGrouping::noWorkspaceHeader) + std::string(PanelGrouping::headerSeparator);
    if (!header.starts_with(prefix))
        return std::nullopt;
    return lowercased(std::string_view(header).substr(prefix.size()));
}

/// The header names the card's folder: its leaf, or the parent and leaf a disambiguated header shows.
bool headerNamesFolder(const std::string& header, const std::optional<std::string>& cwd) {
    if (!cwd)
        return false;
    const std::string path = standardizedPath(*cwd, VidavHome::current().standardizedPath);
    return ProjectFolders::lastPathComponent(path) == header || path.ends_with("/" + header);
}

Placement::Seat seatOf(const SessionSnapshot& card, const std::string& key, const HerdrWitnessAgent& row) {
    if (CodexTerminalRule::isDaemonHostedCard(card, key))
        return Placement::Seat::codexTitle;
    if (!row.sessionID)
        return Placement::Seat::captured;
    if (*row.sessionID == key)
        return Placement::Seat::herdrRef;
    const auto& identity = card.claudeAgentListIdentity;
    if (identity && identity->sessionID && *identity->sessionID == *row.sessionID)
        return Placement::Seat::herdrRef;
    return Placement::Seat::captured;
}

void placeInGroup(Placement& placement, const std::string& key, const SessionSnapshot& card,
                  const std::string& header, const HerdrWitnessAgent* row, const Inputs& inputs) {
    placement.kind = Placement::Kind::group;
    const auto label = inputs.workspaceLabels.find(key);
    if (label != inputs.workspaceLabels.end() && row && strippedWorkspaceLabel(label->second) == header) {
        placement.groupKind = Placement::GroupKind::workspace;
        placement.groupId = row->workspaceID;
    } else if (auto bucket = bucketId(header)) {
        placement.groupKind = Placement::GroupKind::bucket;
        placement.groupId = std::move(bucket);
    } else if (headerNamesFolder(header, card.cwd)) {
        placement.groupKind = Placement::GroupKind::folder;
        placement.groupId = header;
    } else if (auto workspace = inputs.workspaceRoster.workspaceID(header)) {
        placement.groupKind = Placement::GroupKind::workspace;
        placement.groupId = std::move(workspace);
    } else {
        // No workspace, or two that read alike: a folder group that cannot be named.
        placement.groupKind = Placement::GroupKind::folder;
    }
}

} // namespace

std::map<std::string, VisibilityPlacement> derive(const Inputs& inputs) {
    std::map<std::string, const std::string*> headerOf;
    for (const PanelGroup& group : inputs.grouping.groups)
        for (const std::string& id : group.ids)
            headerOf.insert_or_assign(id, &group.header); // a card in two groups: the later one
    const std::set<std::string> plate(inputs.grouping.pinned.begin(), inputs.grouping.pinned.end());

    std::map<std::string, VisibilityPlacement> placements;
    for (const auto& [key, card] : inputs.sessions) {
        Placement placement;
        const auto joined = inputs.rows.find(key);
        const HerdrWitnessAgent* row = joined == inputs.rows.end() ? nullptr : &joined->second;
        const auto header = headerOf.find(key);
        // An archived card that waits for the user is placed like any other.
        if (card.archived && card.status != AgentActivity::needsInput) {
            placement.kind = Placement::Kind::archived;
        } else if (inputs.hidden.contains(key)) {
            placement.kind = Placement::Kind::hidden;
            placement.hiddenReason = inputs.hiddenReason(key);
        } else if (plate.contains(key)) {
            placement.kind = Placement::Kind::plate;
        } else if (header == headerOf.end()) {
            placement.kind = Placement::Kind::hidden;
            placement.hiddenReason = "undrawn";
        } else {
            placeInGroup(placement, key, card, *header->second, row, inputs);
        }
        if (row) {
            placement.pane = row->paneID;
            placement.seat = seatOf(card, key, *row);
        }
        placements.emplace_hint(placements.end(), key, std::move(placement));
    }
    return placements;
}

std::string hiddenReason(const std::string& key, const SessionMap& sessions,
                         const HiddenSessionInputs& inputs) {
    const auto card = sessions.find(key);
    if (card == sessions.end())
        return "unknown";
    const SessionMap one{{key, card->second}};
    const auto hides = [&](std::string_view patterns, bool hideHeadless, long long windowHours,
                           const std::set<std::string>& orphans) {
        return !SessionFilters::hiddenIds(one, patterns, inputs.pinnedIds, hideHeadless, windowHours, orphans)
                    .empty();
    };
    if (hides("", false, 0, inputs.orphanChildIds))
        return "orphanChild";
    if (hides("", inputs.hideHeadless, 0, {}))
        return "automated";
    if (hides("", false, inputs.returnWindowHours, {}))
        return "returning";
    if (hides(inputs.patternsCSV, false, 0, {}))
        return "pattern";
    return "unknown";
}

} // namespace vidav::VisibilityPlacements
