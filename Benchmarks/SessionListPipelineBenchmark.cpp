// One run of the open list's redraw over a real state: the seal, hidden, pending and priority sets, the
// sections with every filter step, the zone estimate, the budget and the keyed rows, for 200 cards in 20
// folders with 10 hiding patterns (one of which hides a folder), a few waiting and a few parked; 1000 too.
#include "Vidav/AppState/AppState.h"
#include "Vidav/SessionList/SessionListController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace vidav::benchmarks {
namespace {

HookEvent listEvent(JSONValue payload) {
    return HookEvent::from(payload.dump()).value_or(HookEvent{});
}

void BM_SessionListPipeline(benchmark::State& run) {
    const int count = static_cast<int>(run.range(0));
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    settings.setValue("hiddenSessionCwdPatterns",
                      "node_modules, /tmp/scratch ,vendor,build-out,.cache,dist-old,sandbox-9,"
                      "/work/team/proj19,archive-x,third_party");
    settings.setValue("panelHideIdle", true);
    AppState state(VidavClock::system(), queue, settings);
    std::vector<ReplyChannel> held;
    for (int i = 0; i < count; ++i) {
        const std::string id = "session-" + std::to_string(i);
        state.handleEvent(listEvent({{"hook_event_name", "SessionStart"},
                                     {"session_id", id},
                                     {"cwd", "/work/team/proj" + std::to_string(i % 20)}}));
        if (i % 3 == 0)
            state.handleEvent(
                listEvent({{"hook_event_name", "UserPromptSubmit"}, {"session_id", id}, {"prompt", "go"}}));
        if (i % 50 == 7)
            state.handlePermissionRequest(
                listEvent(
                    {{"hook_event_name", "PermissionRequest"}, {"session_id", id}, {"tool_name", "Bash"}}),
                "conn:" + id, ReplyChannel([](std::string) {}));
        if (i % 40 == 5)
            state.panel().parkSession(id);
    }
    queue.runPending();
    SessionListController list(state.panel(), state.panel(), state.panel(), state.panel(), queue, settings);
    list.appear(std::nullopt);
    for (auto _ : run) {
        list.run();
        benchmark::DoNotOptimize(list.frame().rows.data());
    }
    run.counters["rows"] = static_cast<double>(list.frame().rows.size());
}
BENCHMARK(BM_SessionListPipeline)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vidav::benchmarks
