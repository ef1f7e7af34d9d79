#include "Vidav/Herdr/HerdrLabelRosters.h"

#include "ZovirOrez/SessionList/PanelGrouping.h"

namespace vidav {

namespace {

bool loadedWithin(const std::optional<TimePoint>& loadedAt, Duration ttl, const VidavClock& now) {
    // A stamp after the clock's time (the clock was set back) counts as fresh.
    return loadedAt && now() - *loadedAt < ttl;
}

} // namespace

void HerdrWorkspaceRoster::ingest(const std::vector<HerdrWorkspace>& workspaces) {
    std::map<std::string, std::string> labels;
    for (const HerdrWorkspace& workspace : workspaces)
        labels.insert_or_assign(workspace.id, workspace.label);
    labelsByID = std::move(labels);
    loadedAt = now();
}

bool HerdrWorkspaceRoster::isFresh() const {
    return loadedWithin(loadedAt, ttl, now);
}

std::optional<std::string> HerdrWorkspaceRoster::workspaceID(const std::string& label) const {
    std::optional<std::string> found;
    for (const auto& [id, workspaceLabel] : labelsByID) {
        if (workspaceLabel.empty() || strippedWorkspaceLabel(workspaceLabel) != label)
            continue;
        // Two workspaces that read alike name neither.
        if (found)
            return std::nullopt;
        found = id;
    }
    return found;
}

void HerdrTabRoster::ingest(const std::vector<HerdrTab>& tabs) {
    std::map<std::string, HerdrTab> byID;
    for (const HerdrTab& tab : tabs)
        byID.insert_or_assign(tab.id, tab);
    tabsByID = std::move(byID);
    loadedAt = now();
}

bool HerdrTabRoster::isFresh() const {
    return loadedWithin(loadedAt, ttl, now);
}

std::optional<std::string> HerdrTabRoster::label(const std::string& tabID) const {
    if (tabID.empty())
        return std::nullopt;
    const auto tab = tabsByID.find(tabID);
    if (tab == tabsByID.end() || tab->second.label.empty())
        return std::nullopt;
    return tab->second.label;
}

std::optional<std::int64_t> HerdrTabRoster::paneCount(const std::string& tabID) const {
    if (tabID.empty())
        return std::nullopt;
    const auto tab = tabsByID.find(tabID);
    return tab == tabsByID.end() ? std::nullopt : tab->second.paneCount;
}

} // namespace vidav
