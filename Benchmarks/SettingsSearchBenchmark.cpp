// One settings search over every page with 50 user-defined agents: the titles and rows looked up in the
// current language, folded, and searched. The yardstick is a plain ASCII lower-case scan of the same texts.
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/SettingsSearch.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

namespace vidav::benchmarks {
namespace {

std::vector<std::string> builtInAndFiftyCustomAgentNames() {
    std::vector<std::string> names = SettingsSearch::installedAgentNames();
    for (int i = 0; i < 50; ++i)
        names.push_back("Custom agent number " + std::to_string(i));
    return names;
}

bool plainContains(const std::string& text, const std::string& lowerNeedle) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find(lowerNeedle) != std::string::npos;
}

void BM_SettingsSearchOverAllPagesWith50CustomAgents(benchmark::State& run) {
    SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
    L10n l10n([] { return std::vector<std::string>{"fr"}; });
    SettingsWindowController controller;
    const auto agents = builtInAndFiftyCustomAgentNames();
    const SettingsSearch::Lookup lookup = [&l10n](std::string_view key) { return l10n[key]; };
    const SettingsSearch::Rows rows = [&controller](SettingsPage page) {
        return SettingsSearch::searchableRowKeys(page, controller);
    };
    const SettingsSearch::AgentNames names = [&agents] { return agents; };
    // The query matches nothing, so every text of every page is examined.
    const std::string query = "zzz nowhere";

    // The yardstick: the same texts gathered once, then scanned with ASCII lower-casing.
    std::vector<std::string> texts;
    for (const SettingsPage page : SettingsPages::allCases()) {
        texts.push_back(lookup(SettingsPages::titleKey(page)));
        for (const auto& key : rows(page))
            texts.push_back(lookup(key));
    }
    texts.insert(texts.end(), agents.begin(), agents.end());
    constexpr int yardstickRounds = 2000;
    const auto yardstickStart = std::chrono::steady_clock::now();
    for (int i = 0; i < yardstickRounds; ++i)
        for (const auto& text : texts)
            benchmark::DoNotOptimize(plainContains(text, query));
    const double yardstick =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - yardstickStart).count() /
        yardstickRounds;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : run) {
        auto found = SettingsSearch::pages(query, lookup, rows, names);
        benchmark::DoNotOptimize(found);
    }
    const double perQuery = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                            static_cast<double>(std::max<std::int64_t>(run.iterations(), 1));
    run.counters["texts"] = static_cast<double>(texts.size());
    run.counters["query_us"] = perQuery * 1e6;
    run.counters["ratio_to_plain_scan"] = yardstick > 0 ? perQuery / yardstick : 0;
    SettingsStore::setDefaultsOverride(nullptr);
}
BENCHMARK(BM_SettingsSearchOverAllPagesWith50CustomAgents)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
