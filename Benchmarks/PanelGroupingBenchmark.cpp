// The panel's layout and a card drag's per-move verdict at the sizes a busy user reaches: the grouping of
// 50, 200 and 1000 cards over 60 folders whose names clash, with 48 pins, stored orders and homes; the
// verdict over 300 slots, 20 refused frames and 20 pinned walls.
#include "ZovirOrez/SessionList/CardDropResolver.h"
#include "ZovirOrez/SessionList/PanelGroups.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vidav::benchmarks {
namespace {

constexpr int kGroupingFolders = 60;

/// Folder i: every folder is called "proj<i % 20>" under one of three parents, so most leaves clash.
std::string groupingFolder(int folder) {
    return "/work/team" + std::to_string(folder / 20) + "/proj" + std::to_string(folder % 20);
}

void BM_DerivePanelGroups(benchmark::State& run) {
    const int count = static_cast<int>(run.range(0));
    const TimePoint start = TimePoint{} + std::chrono::hours(1000);
    SessionMap sessions;
    std::map<std::string, std::string> workspace;
    std::map<std::string, std::string> pinKeys;
    PanelPins pins;
    PanelCardOrder cardOrder;
    PanelCardHomes homes;
    std::vector<std::string> groupLabels;
    for (int index = 0; index < count; ++index) {
        const std::string id = "session-" + std::to_string(index);
        SessionSnapshot card(std::nullopt, VidavClock{[start] { return start; }});
        card.cwd = groupingFolder(index % kGroupingFolders);
        card.enteredBucketAt = start - std::chrono::seconds(index * 7 % 5000);
        static constexpr AgentActivity statuses[] = {AgentActivity::working, AgentActivity::idle,
                                                     AgentActivity::finishedFlare, AgentActivity::idle,
                                                     AgentActivity::needsInput};
        card.status = statuses[index % 5];
        if (index % 11 == 0)
            card.source = "virare";
        if (index % 13 == 0)
            workspace.emplace(id, " ~desk" + std::to_string(index % 4));
        pinKeys.emplace(id, "claude|" + *card.cwd + "|" + id);
        if (index % 3 == 0 && pins.pinnedSessions.size() < 48)
            pins.pinnedSessions.push_back(pinKeys.at(id));
        if (index % 17 == 0)
            homes = homes.moving(pinKeys.at(id), "team1/proj" + std::to_string(index % 20));
        sessions.emplace(id, std::move(card));
    }
    for (int folder = 0; folder < kGroupingFolders; ++folder) {
        const std::string label =
            "team" + std::to_string(folder / 20) + "/proj" + std::to_string(folder % 20);
        groupLabels.push_back(label);
        std::vector<std::string> keys;
        for (int index = folder; index < count && keys.size() < 48; index += kGroupingFolders)
            keys.push_back("session-" + std::to_string(index));
        cardOrder.byGroup.emplace(label, std::move(keys));
    }
    for (int pin = 0; pin < 48; ++pin)
        pins.pinnedWorkspaces.push_back(groupLabels[static_cast<std::size_t>(pin * 7 % kGroupingFolders)]);
    const PanelGroupOrder order(std::vector<std::string>(groupLabels.rbegin(), groupLabels.rbegin() + 48));

    const PanelGroupsInput input{sessions, workspace, pins, pinKeys, {}, order, cardOrder, homes, {}};
    for (auto _ : run) {
        auto groups = PanelGrouping::derivePanelGroups(input);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_DerivePanelGroups)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_CardDropVerdict(benchmark::State& run) {
    std::vector<GroupDropSnapper::Slot> slots;
    for (int index = 0; index < 300; ++index)
        slots.push_back({index, 10.0 + index * 40.0});
    std::vector<CardDropResolver::RefusedGroup> refused;
    std::vector<CardDropResolver::PinnedWall> walls;
    for (int index = 0; index < 20; ++index) {
        refused.push_back({"app" + std::to_string(index), {0, 20000.0 + index * 100.0, 300, 90}});
        walls.push_back({"group" + std::to_string(index), index * 600.0, index * 600.0 + 120.0});
    }
    double y = 0;
    for (auto _ : run) {
        y = y > 12000 ? 0 : y + 37;
        auto verdict = CardDropResolver::verdict({150, y}, slots, 3, refused, walls);
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_CardDropVerdict);

} // namespace
} // namespace vidav::benchmarks
