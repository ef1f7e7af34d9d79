// The periodic repair over a healthy home: every five minutes it re-reads every enabled agent's file and
// must write nothing, so its cost is the cost of reading about thirty small files. The Agents page's status
// walk reads the same files over the same home each time the page opens.
#include "BenchmarkPaths.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vidav;

/// A temporary home holding the folder of every built-in agent and a few of the user's, all switched on and
/// installed.
class HealthyHome {
public:
    HealthyHome() {
        std::string pattern = (fs::temp_directory_path() / "vidav-repair-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        ::setenv("HOME", root_.c_str(), 1);
        ::unsetenv("CLAUDE_CONFIG_DIR");
        ::unsetenv("CODEX_HOME");
        VidavHome::setCurrent(VidavHome(root_.string()));
        SettingsStore::setDefaultsOverride(store_);
        ConfigInstaller::installCustomCLIConfigsProvider(&SettingsStore::defaults);
        ClaudeConfigPaths::invalidateCache();
        ConfigInstaller::setBridgeOrigin(fs::path(vidav::benchmarks::paths::bridge).parent_path() / "vidav");

        for (const char* name : {"alpha", "beta", "gamma"})
            (void)ConfigInstaller::addCustomCLI(
                *store_, name, name, std::string(".") + name + "/settings.json", HookFormat::claude, "hooks");
        for (const CLIConfig& cli : ConfigInstaller::allCLIs(*store_)) {
            store_->setValue("cli_enabled_" + cli.source, true);
            if (cli.source == "pi" || cli.source == "omp" || cli.source == "openclaw" ||
                cli.configPath.empty())
                continue;
            fs::create_directories(fs::path(cli.fullPath()).parent_path());
        }
        for (const char* folder : {".pi/agent", ".omp/agent", ".openclaw", ".config/opencode", ".kimi"})
            fs::create_directories(root_ / folder);
        store_->setValue("cli_enabled_opencode", true);
        (void)ConfigInstaller::install(SettingsStore::defaults());
    }
    ~HealthyHome() {
        ConfigInstaller::setBridgeOrigin(std::nullopt);
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
        std::error_code error;
        fs::remove_all(root_, error);
    }

    SettingsBackend& store() { return *store_; }

private:
    fs::path root_;
    std::shared_ptr<InMemorySettingsBackend> store_ = std::make_shared<InMemorySettingsBackend>();
};

void BM_RepairOfAHealthyHome(benchmark::State& state) {
    HealthyHome home;
    std::size_t repaired = ConfigInstaller::verifyAndRepair(home.store()).size(); // settles what install left
    for (auto _ : state) {
        auto names = ConfigInstaller::verifyAndRepair(home.store());
        repaired = names.size();
        benchmark::DoNotOptimize(names);
    }
    if (repaired != 0)
        state.SkipWithError("a healthy home was repaired");
}
BENCHMARK(BM_RepairOfAHealthyHome)->Unit(benchmark::kMillisecond);

/// One forced walk, from the call to the map on the main thread, the walk on its own queue as in the page.
void BM_StatusWalkOfAnInstalledHome(benchmark::State& state) {
    HealthyHome home;
    ManualMainQueue queue;
    CLIStatusWalk walk(queue);
    std::size_t installed = 0;
    for (auto _ : state) {
        std::optional<CLIStatusWalk::StatusMap> answer;
        walk.refreshed(
            true, false, home.store(), [&home] { return CLIStatusWalk::shippedSources(home.store()); },
            CLIStatusWalk::shippedRead(home.store()),
            [&](CLIStatusWalk::StatusMap map) { answer = std::move(map); });
        while (!answer)
            queue.runPending();
        installed = static_cast<std::size_t>(
            std::ranges::count_if(*answer, [](const auto& entry) { return entry.second; }));
    }
    state.counters["installed"] = static_cast<double>(installed);
    if (installed < 20)
        state.SkipWithError("the walk read most agents as not installed");
}
BENCHMARK(BM_StatusWalkOfAnInstalledHome)->Unit(benchmark::kMillisecond);

} // namespace
