#include "Vidav/Discovery/SweepRules.h"

#include "ZovirOrez/Herdr/HerdrSocketDiscovery.h"

namespace vidav::SweepRules {

std::vector<std::string> reapableBackgroundTaskIds(const std::vector<BackgroundTask>& tasks, TimePoint now,
                                                   Duration grace) {
    std::vector<std::string> ids;
    for (const BackgroundTask& task : tasks)
        if (now - task.startedAt >= grace)
            ids.push_back(task.toolUseId);
    return ids;
}

bool isStandingStallTombstone(const SessionSnapshot& card) {
    return card.isTombstone && card.limitStall.has_value();
}

WitnessJoinRefresh
witnessJoinRefresh(const SessionMap& cards,
                   const std::function<bool(const SessionSnapshot&)>& isDesktopChatHosted) {
    WitnessJoinRefresh refresh;
    // The map is ordered by id, so the environments come out in ascending id order.
    for (const auto& [sessionId, card] : cards) {
        const auto& environment = card.capturedEnvironment;
        if (environment.empty())
            continue;
        // A remote host's environment names a socket on that host: taken here it would aim our herdr
        // requests at whatever socket of ours the remote side chose.
        if (!card.isRemote() && environment.contains(std::string(HerdrSocketDiscovery::environmentKey)))
            refresh.socketEnvironments.push_back(environment);
        const auto pane = environment.find("HERDR_PANE_ID");
        if (pane != environment.end() && !pane->second.empty() && !isDesktopChatHosted(card))
            refresh.capturedPanes.emplace(sessionId, pane->second);
    }
    return refresh;
}

} // namespace vidav::SweepRules
