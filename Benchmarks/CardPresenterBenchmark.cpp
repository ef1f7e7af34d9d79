// The card presenter over 200 cards, as the panel presents every card it shows at a refresh: mixed states,
// models, subagents, background tasks and recent messages. The yardstick is copying the same 200 records,
// which a refresh that rebuilt its rows from copies would pay anyway; the ratio is printed as "vsCopy".
#include "Vidav/Card/CardPresenter.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav::benchmarks {
namespace {

std::vector<SessionSnapshot> presenterCards(int count, TimePoint start) {
    std::vector<SessionSnapshot> cards;
    const VidavClock clock{[start] { return start; }};
    static constexpr AgentActivity statuses[] = {AgentActivity::working, AgentActivity::idle,
                                                 AgentActivity::finishedFlare, AgentActivity::needsInput};
    for (int index = 0; index < count; ++index) {
        SessionSnapshot card(std::nullopt, clock);
        card.status = statuses[index % 4];
        card.cwd = "/work/team/proj" + std::to_string(index % 30);
        card.model = index % 2 ? "claude-opus-4-1" : "claude-sonnet-4-5";
        card.enteredBucketAt = start - std::chrono::seconds(index * 37);
        card.currentTool = "Bash";
        card.toolDescription = "Run the tests";
        for (int m = 0; m < 4; ++m)
            card.addRecentMessage(ChatMessage(m % 2 == 0, "Line " + std::to_string(m) + " of the turn"), 10);
        for (int s = 0; s < index % 6; ++s) {
            SubagentState subagent("agent-" + std::to_string(s), "Explore", clock);
            subagent.startTime = start - std::chrono::seconds(s);
            card.subagents.emplace(subagent.agentId, subagent);
        }
        if (index % 5 == 0)
            card.backgroundTasks.push_back(BackgroundTask{.toolUseId = "bg", .description = "npm test"});
        card.parked = index % 7 == 0;
        cards.push_back(std::move(card));
    }
    return cards;
}

void BM_CardPresenter(benchmark::State& run) {
    const int count = static_cast<int>(run.range(0));
    const TimePoint start = TimePoint{} + std::chrono::hours(1000);
    const auto cards = presenterCards(count, start);
    const L10nPanelStrings strings;
    const CardText text = [](std::string_view key, const std::vector<std::string>& arguments) {
        return L10n::shared().format(key, arguments);
    };
    const CardSettings settings;

    // The yardstick, in the same run.
    const auto copyStart = std::chrono::steady_clock::now();
    constexpr int copyRounds = 20;
    for (int round = 0; round < copyRounds; ++round) {
        auto copies = cards;
        benchmark::DoNotOptimize(copies);
    }
    const double copyNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - copyStart).count() /
        copyRounds;

    std::int64_t rounds = 0;
    const auto presentStart = std::chrono::steady_clock::now();
    for (auto _ : run) {
        for (int index = 0; index < count; ++index) {
            CardInputs inputs;
            inputs.sessionId = "session-" + std::to_string(index);
            inputs.pinKey = inputs.sessionId;
            auto card = CardPresenter::present(cards[static_cast<std::size_t>(index)], inputs, settings,
                                               start, strings, text);
            benchmark::DoNotOptimize(card);
        }
        ++rounds;
    }
    const double presentNanos =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - presentStart).count() /
        static_cast<double>(std::max<std::int64_t>(rounds, 1));
    run.counters["vsCopy"] = copyNanos > 0 ? presentNanos / copyNanos : 0;
}
BENCHMARK(BM_CardPresenter)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
