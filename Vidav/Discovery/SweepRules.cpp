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

namespace {

void joinCard(WitnessJoinRefresh& refresh, const std::string& sessionId, const SessionSnapshot& card,
              const std::function<bool(const SessionSnapshot&)>& isDesktopChatHosted) {
    const auto& environment = card.capturedEnvironment;
    if (environment.empty())
        return;
    // A remote host's environment names a socket on that host: taken here it would aim our herdr
    // requests at whatever socket of ours the remote side chose.
    if (!card.isRemote() && environment.contains(std::string(HerdrSocketDiscovery::environmentKey)))
        refresh.socketEnvironments.push_back(environment);
    const auto pane = environment.find("HERDR_PANE_ID");
    if (pane != environment.end() && !pane->second.empty() && !isDesktopChatHosted(card))
        refresh.capturedPanes.emplace(sessionId, pane->second);
}

} // namespace

WitnessJoinRefresh
witnessJoinRefresh(const SessionMap& cards,
                   const std::function<bool(const SessionSnapshot&)>& isDesktopChatHosted) {
    WitnessJoinRefresh refresh;
    // The map is ordered by id, so the environments come out in ascending id order.
    for (const auto& [sessionId, card] : cards)
        joinCard(refresh, sessionId, card, isDesktopChatHosted);
    return refresh;
}

WitnessJoinRefresh
witnessJoinRefresh(const SessionMap& cards, const CardIndex::Members& keys,
                   const std::function<bool(const SessionSnapshot&)>& isDesktopChatHosted) {
    WitnessJoinRefresh refresh;
    // A kind ordered by id alone holds its keys ascending, as the map does.
    for (const auto& [at, sessionId] : keys)
        if (const auto card = cards.find(sessionId); card != cards.end())
            joinCard(refresh, sessionId, card->second, isDesktopChatHosted);
    return refresh;
}

} // namespace vidav::SweepRules
