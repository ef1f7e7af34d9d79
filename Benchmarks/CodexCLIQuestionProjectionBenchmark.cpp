// The Codex command-line question controller projecting 100 questions onto 500 cards of the real application
// state: each question finds its card among the 500, opens its prompt through the status driver and joins
// the question queue. The yardstick is copying the 500 cards once per question, which a projection that
// copied the cards to search them would pay; the ratio is printed as "vsCopy".
#include "Vidav/AppState/AppState.h"
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Codex/CodexCLIQuestionsSocketController.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vidav::benchmarks {
namespace {

constexpr int kCards = 500;
constexpr int kQuestions = 100;

struct IdleQuestionService final : CodexCLIQuestionService {
    void checkConnection() override {}
    void observePendingQuestion(const std::string&, const std::string&) override {}
    void submit(const std::map<std::string, std::vector<std::string>>&, const CodexCLIRequestIdentity&,
                std::function<void(CodexCLIWriteOutcome)> completion) override {
        completion(CodexCLIWriteOutcome::written);
    }
    void abandonPresentation(const CodexCLIRequestIdentity&) override {}
    void disconnect() override {}
};

std::string threadID(int index) {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", index, index);
    return text;
}

CodexCLIQuestion benchQuestion(int index) {
    CodexCLIQuestionItem item;
    item.id = "choice";
    item.header = "Choice";
    item.question = "Which way, number " + std::to_string(index) + "?";
    item.options = std::vector<CodexCLIQuestionOption>{{"Left", "the old road"}, {"Right", "the new road"}};
    return CodexCLIQuestion{
        CodexCLIRequestIdentity{"conn", CodexRequestID::integer(index), threadID(index * 5), "turn", "call"},
        {item},
        true};
}

struct ProjectionWorld {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    std::shared_ptr<CodexIntegration> codex = std::make_shared<CodexIntegration>();
    std::shared_ptr<IdleQuestionService> service = std::make_shared<IdleQuestionService>();
    std::unique_ptr<AppState> state;

    ProjectionWorld() {
        settings.setValue("codexCLIAnswersEnabled", true);
        codex->cliQuestionsSetup.serviceFactory = [this] { return service; };
        AppStateServices services;
        services.codex = codex;
        const TimePoint start = TimePoint{} + std::chrono::hours(1000);
        state = std::make_unique<AppState>(VidavClock{[start] { return start; }}, queue, settings,
                                           std::move(services));
        state->updateSessions([&](SessionMap& cards) {
            for (int index = 0; index < kCards; ++index) {
                SessionSnapshot card(std::nullopt, VidavClock{[start] { return start; }});
                card.source = "codex";
                card.status = AgentActivity::working;
                card.cwd = "/work/project" + std::to_string(index % 40);
                cards.insert_or_assign(threadID(index), std::move(card));
            }
        });
        state->codexCLIQuestions().start();
        service->onEvent(CodexCLIQuestionEvent::connection(CodexCLIConnectionState::connected));
        queue.runPending();
    }
};

void BM_CodexCLIQuestionProjection(benchmark::State& run) {
    double copyNanos = 0;
    double projectNanos = 0;
    std::int64_t rounds = 0;
    for (auto _ : run) {
        run.PauseTiming();
        ProjectionWorld world;
        const auto copyStart = std::chrono::steady_clock::now();
        for (int index = 0; index < kQuestions; ++index) {
            SessionMap copy = world.state->cards();
            benchmark::DoNotOptimize(copy);
        }
        copyNanos +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - copyStart).count();
        run.ResumeTiming();

        const auto projectStart = std::chrono::steady_clock::now();
        for (int index = 0; index < kQuestions; ++index)
            world.service->onEvent(CodexCLIQuestionEvent::question(benchQuestion(index)));
        projectNanos +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - projectStart).count();
        if (world.state->questions().size() != kQuestions)
            run.SkipWithError("not every question was projected");

        run.PauseTiming();
        world.queue.runPending();
        ++rounds;
        run.ResumeTiming();
    }
    if (rounds > 0 && copyNanos > 0)
        run.counters["vsCopy"] = projectNanos / copyNanos;
    run.counters["questions"] = kQuestions;
    run.counters["cards"] = kCards;
}
BENCHMARK(BM_CodexCLIQuestionProjection)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vidav::benchmarks
