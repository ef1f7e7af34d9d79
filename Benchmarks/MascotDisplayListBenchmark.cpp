// Every mascot on screen builds its frame's display list on every tick: 20 times a second for a working or
// waiting one. Time per list, for every species of the registry and for the Vodav character in both skins,
// in each of their four scenes, at a card's 38 points.
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureScenes.h"
#include "Vidav/Creatures/RodarScenes.h"

#include <benchmark/benchmark.h>

namespace vidav::benchmarks {
namespace {

void BM_CreatureListsOfEverySpeciesAndScene(benchmark::State& run) {
    const auto& species = CreatureCast::menagerie().species;
    double t = 600'000'000;
    std::int64_t lists = 0;
    for (auto _ : run) {
        for (const SpeciesRecord& record : species)
            for (const CreatureScene scene : allCreatureScenes) {
                benchmark::DoNotOptimize(CreatureScenes::paint(record, scene, t, {.size = 38}));
                ++lists;
            }
        t += 0.05;
    }
    run.SetItemsProcessed(lists);
}
BENCHMARK(BM_CreatureListsOfEverySpeciesAndScene);

void BM_VodavListsOfBothSkinsAndEveryScene(benchmark::State& run) {
    double t = 600'000'000;
    std::int64_t lists = 0;
    for (auto _ : run) {
        for (const RodarSkin* skin : {&RodarSkin::classic(), &RodarSkin::starlight()})
            for (const RodarScene scene : allRodarScenes) {
                benchmark::DoNotOptimize(RodarScenes::paint(*skin, scene, t, {.size = 38}));
                ++lists;
            }
        t += 0.05;
    }
    run.SetItemsProcessed(lists);
}
BENCHMARK(BM_VodavListsOfBothSkinsAndEveryScene);

} // namespace
} // namespace vidav::benchmarks
