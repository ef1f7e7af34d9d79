// One pass of the Virare audit integration on the main thread, with 1, 5 and 20 live sessions: the probe's
// walk, each log's tail and sidecar read, and each state landed on its card. Every log holds a turn of a few
// hundred records as the agent mode writes them. Printed: the main thread's CPU time per pass
// ("cpuMsPerPass") and each count's ratio to one session ("vsOneSession").
#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <ctime>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vidav::benchmarks {
namespace {

double threadCpuMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

/// A session tree with `count` live sessions, removed with the object.
struct VirareSessionTree {
    std::filesystem::path root;

    explicit VirareSessionTree(int count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vidav-virare-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        for (int index = 0; index < count; ++index) {
            const std::string uuid = "5e55i0n0-0000-4000-8000-" + std::to_string(100000000000 + index);
            const std::filesystem::path folder = root / "org" / "user" / ("local_" + uuid);
            std::filesystem::create_directories(folder);
            std::ofstream log(folder / "audit.jsonl");
            log << R"({"type":"system","subtype":"init","model":"claude-opus-4"})" << '\n';
            for (int record = 0; record < 300; ++record)
                log << R"({"type":"assistant","message":{"content":[{"type":"text","text":"Working on step )"
                    << record << R"( of the plan."}]}})" << '\n'
                    << R"({"type":"system","subtype":"status"})" << '\n';
            std::ofstream(root / "org" / "user" / ("local_" + uuid + ".json"))
                << R"({"title":"Sort the photos","userSelectedFolders":["/home/u/Pictures"]})";
        }
    }
    ~VirareSessionTree() { std::filesystem::remove_all(root); }
};

double oneSessionMillis = 0;

void BM_VirareAuditPass(benchmark::State& run) {
    const int count = static_cast<int>(run.range(0));
    const VirareSessionTree tree(count);
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    settings.setValue("cli_enabled_virare", true);
    AppStateServices services;
    services.virareAuditProbe = std::make_shared<SystemVirareAuditProbe>(tree.root.string());
    AppState state(VidavClock::system(), queue, settings, std::move(services));
    if (state.services().desktopChat->integrateVirareAuditSessions(true) != count)
        run.SkipWithError("the sessions did not all become cards");

    double cpu = 0;
    for (auto _ : run) {
        const double start = threadCpuMillis();
        benchmark::DoNotOptimize(state.services().desktopChat->integrateVirareAuditSessions(true));
        cpu += threadCpuMillis() - start;
    }
    const double perPass =
        cpu / static_cast<double>(std::max<benchmark::IterationCount>(run.iterations(), 1));
    if (count == 1)
        oneSessionMillis = perPass;
    run.counters["cpuMsPerPass"] = perPass;
    run.counters["vsOneSession"] = oneSessionMillis > 0 ? perPass / oneSessionMillis : 0;
}
BENCHMARK(BM_VirareAuditPass)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vidav::benchmarks
