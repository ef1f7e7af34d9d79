#include "Vidav/ClaudeCensus/CensusIdentity.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <cstdint>
#include <set>

namespace vidav::CensusIdentity {

std::optional<std::string> nativeListProfile(const std::optional<std::string>& path) {
    return ClaudeConfigPaths::listProfile(path, VidavHome::current().standardizedPath);
}

bool identityIsStale(const SessionSnapshot& card) {
    if (card.claudeAgentListOnly || !card.claudeAgentListIdentity || !card.claudeStore)
        return false;
    const auto store = nativeListProfile(card.claudeStore);
    return store && *store != card.claudeAgentListIdentity->profile;
}

bool runsInTwoPlaces(const std::string& sessionID, const CensusProcessesByProfile& census,
                     const std::vector<HerdrWitnessAgent>& roster) {
    std::set<std::int32_t> pids;
    for (const auto& [profile, sessions] : census)
        if (const auto seen = sessions.find(sessionID); seen != sessions.end())
            pids.insert(seen->second.begin(), seen->second.end());
    if (pids.size() >= 2)
        return true;
    std::set<std::string> panes;
    for (const auto& row : roster)
        if (row.sessionID == sessionID)
            panes.insert(row.paneID);
    return panes.size() >= 2;
}

} // namespace vidav::CensusIdentity
