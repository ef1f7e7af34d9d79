// Listing a Codex home's rollouts for the usage meters walks the whole "sessions" tree and looks at each
// rollout's file status: over 10,000 rollouts in day folders it should cost little more than a plain walk of
// the same tree (readdir only). The counter "vsPlainWalk" is the ratio of the two.
#include "Vidav/AccountUsage/CodexUsageSignals.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace vidav;
namespace fs = std::filesystem;

constexpr int rolloutCount = 10000;

/// A Codex home with `rolloutCount` small rollouts spread over day folders, removed when the program ends.
struct RolloutTree {
    fs::path home;

    RolloutTree() {
        home = fs::temp_directory_path() / ("vidav-rollout-bench-" + std::to_string(::getpid()));
        for (int index = 0; index < rolloutCount; ++index) {
            const int day = index / 40;
            char folder[32];
            std::snprintf(folder, sizeof folder, "sessions/2026/%02d/%02d", 1 + day / 28 % 12, 1 + day % 28);
            const fs::path dir = home / folder;
            if (index % 40 == 0)
                fs::create_directories(dir);
            char name[96];
            std::snprintf(name, sizeof name,
                          "rollout-2026-01-01T00-00-00-00000000-0000-4000-8000-%012d.jsonl", index);
            std::ofstream(dir / name) << "{}\n";
        }
    }
    ~RolloutTree() {
        std::error_code error;
        fs::remove_all(home, error);
    }
};

const RolloutTree& tree() {
    static const RolloutTree shared;
    return shared;
}

/// The yardstick: every entry's name under `dir`, with readdir alone.
std::size_t plainWalk(const std::string& dir) {
    std::size_t names = 0;
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        ++names;
        if (entry->d_type == DT_DIR)
            names += plainWalk(dir + "/" + std::string(name));
    }
    ::closedir(folder);
    return names;
}

void BM_CodexRollouts(benchmark::State& state) {
    const std::string home = tree().home.string();
    const auto walkStart = std::chrono::steady_clock::now();
    constexpr int walks = 5;
    for (int walk = 0; walk < walks; ++walk)
        benchmark::DoNotOptimize(plainWalk(home + "/sessions"));
    const double walkSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - walkStart).count() / walks;

    const auto listStart = std::chrono::steady_clock::now();
    std::int64_t listings = 0;
    for (auto _ : state) {
        const auto rollouts = CodexUsageSignals::codexRollouts(home);
        if (rollouts.size() != rolloutCount)
            state.SkipWithError("not every rollout was listed");
        benchmark::DoNotOptimize(rollouts);
        ++listings;
    }
    const double listSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - listStart).count() /
        static_cast<double>(listings);
    state.counters["plainWalkMs"] = walkSeconds * 1000;
    state.counters["vsPlainWalk"] = walkSeconds > 0 ? listSeconds / walkSeconds : 0;
}
BENCHMARK(BM_CodexRollouts)->Unit(benchmark::kMillisecond);

} // namespace
