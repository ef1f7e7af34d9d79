// A casting is asked for every mascot on every redraw. With every seat settled it should cost a few look-ups:
// 200 mascots (one per session, 40 projects) cast in per-project mode with a cli rule beside them, against
// one look-up per mascot in a plain map of session to species id, the least any such answer does.
#include "BenchmarkFixtures.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vidav::benchmarks {
namespace {

struct Mascot {
    std::string session;
    std::string project;
    std::string source;
};

std::vector<Mascot> mascots() {
    std::vector<Mascot> all;
    for (int index = 0; index < 200; ++index)
        all.push_back({"session-" + std::to_string(index), "/work/team/proj" + std::to_string(index % 40),
                       index % 5 == 0 ? "codex" : "claude"});
    return all;
}

void BM_CastingTwoHundredSettledMascots(benchmark::State& run) {
    InMemorySettingsBackend settings;
    CreatureCast cast([&]() -> SettingsBackend& { return settings; });
    cast.setRotationRodar(CreatureCast::rodarClassicPool);
    cast.setRule(
        {CreatureRuleScope::cli, "gemini", CreatureRuleAssignment::hash, std::nullopt, std::nullopt, {}});
    const std::vector<Mascot> all = mascots();
    std::map<std::string, std::string> plain;
    for (const Mascot& mascot : all) {
        const CreatureCasting shown =
            cast.casting(mascot.session, mascot.project, std::nullopt, mascot.source);
        plain[mascot.session] = shown.species() ? shown.species()->id : "rodar";
    }

    const double yardstick = secondsPerRound(2000, [&] {
        for (const Mascot& mascot : all)
            benchmark::DoNotOptimize(plain.find(mascot.session)->second);
    });
    double seconds = 0;
    for (auto _ : run) {
        const auto start = std::chrono::steady_clock::now();
        for (const Mascot& mascot : all)
            benchmark::DoNotOptimize(
                cast.casting(mascot.session, mascot.project, std::nullopt, mascot.source));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRound = seconds / static_cast<double>(run.iterations());
    run.counters["us per casting"] = perRound / static_cast<double>(all.size()) * 1e6;
    run.counters["times the map look-up"] = perRound / yardstick;
}
BENCHMARK(BM_CastingTwoHundredSettledMascots)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
