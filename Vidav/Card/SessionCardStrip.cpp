#include "Vidav/Card/SessionCardStrip.h"

#include <algorithm>

namespace vidav::SessionCard {

namespace {

constexpr std::size_t stripCellsPerRow = 4;

} // namespace

std::string StripCell::id() const {
    if (const auto* subagent = std::get_if<SubagentState>(&payload))
        return "sub:" + subagent->agentId;
    return "bg:" + std::get<BackgroundTask>(payload).toolUseId;
}

std::vector<std::vector<StripCell>> wrapped(const std::vector<StripCell>& cells) {
    std::vector<std::vector<StripCell>> rows;
    for (std::size_t start = 0; start < cells.size(); start += stripCellsPerRow) {
        const auto end =
            cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), start + stripCellsPerRow));
        rows.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(start), end);
    }
    return rows;
}

bool subagentRailMounts(const SessionSnapshot& session) {
    if (session.stoppedSubagentCount() >= 1)
        return true;
    if (session.status == AgentActivity::needsInput)
        return false;
    return !session.subagents.empty() || !session.backgroundTasks.empty();
}

} // namespace vidav::SessionCard
