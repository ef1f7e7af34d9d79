// The question coordinator at its bound: 512 questions accepted on one joined thread, then a reset that
// reports each of them lost. Both must stay linear in the open questions: retiring and reporting walk the
// acceptance order once, not once per question.
#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vidav;

constexpr const char* kBenchThread = "0199a213-81c0-7800-8aa1-bbab2a035a53";

/// A transport whose writes all succeed on the main queue.
class BenchControlTransport final : public CodexControlSocketTransporting {
public:
    explicit BenchControlTransport(MainQueue& queue) : queue_(queue) {}
    void connect() override {}
    void close() override {}
    void sendEnvelope(const AnyCodableLike::Object& message,
                      std::function<void(CodexCLIWriteOutcome)> completion) override {
        if (const auto id = message.find("id"); id != message.end())
            lastID = *id->second.asInt();
        queue_.post([completion = std::move(completion)] { completion(CodexCLIWriteOutcome::written); });
    }
    std::int64_t lastID = 0;

private:
    MainQueue& queue_;
};

CodexJSONRPCMessage benchMessage(const std::string& text) {
    return *CodexJSONRPC::parseMessage(text);
}

void acceptThenReset(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    ManualMainQueue queue;
    std::shared_ptr<BenchControlTransport> transport;
    CodexCLIQuestionCoordinator coordinator("/tmp/x/app-server-control/app-server-control.sock", queue,
                                            nullptr, [&](const std::string&) {
                                                transport = std::make_shared<BenchControlTransport>(queue);
                                                return transport;
                                            });
    std::size_t questions = 0;
    std::size_t lost = 0;
    coordinator.onEvent = [&](const CodexCLIQuestionEvent& event) {
        questions += std::holds_alternative<CodexCLIQuestionEvent::Question>(event.kind) ? 1 : 0;
        lost += std::holds_alternative<CodexCLIQuestionEvent::CapabilityLost>(event.kind) ? 1 : 0;
    };
    const std::string thread = std::string("{\"thread\":{\"id\":\"") + kBenchThread +
                               "\",\"cwd\":\"/w\",\"status\":{\"type\":\"active\"}}}";
    std::vector<CodexJSONRPCMessage> asks;
    for (int i = 0; i < count; ++i)
        asks.push_back(benchMessage(
            std::string("{\"id\":") + std::to_string(100'000 + i) +
            ",\"method\":\"item/tool/requestUserInput\",\"params\":{\"threadId\":\"" + kBenchThread +
            "\",\"turnId\":\"u1\",\"itemId\":\"call-" + std::to_string(i) +
            "\",\"isBlocking\":true,\"questions\":[{\"id\":\"q\",\"header\":\"H\",\"question\":\"Which "
            "one?\","
            "\"isOther\":true,\"isSecret\":false,\"options\":[{\"label\":\"A\",\"description\":\"a\"}]}]}}"));
    const auto replyTo = [&](const std::string& result) {
        transport->onEnvelope(
            benchMessage("{\"id\":" + std::to_string(transport->lastID) + ",\"result\":" + result + "}"));
        queue.runPending();
    };
    for (auto _ : state) {
        state.PauseTiming();
        coordinator.checkConnection();
        transport->onConnected();
        replyTo("{}");
        replyTo(std::string("{\"data\":[\"") + kBenchThread + "\"],\"nextCursor\":null}");
        replyTo(thread);
        replyTo(thread);
        state.ResumeTiming();
        for (const auto& ask : asks)
            transport->onEnvelope(ask);
        coordinator.disconnect();
        state.PauseTiming();
        queue.runPending();
        state.ResumeTiming();
    }
    if (questions != lost || questions != static_cast<std::size_t>(count) * state.iterations())
        state.SkipWithError("not every question was accepted and then lost");
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(acceptThenReset)->Arg(64)->Arg(512);

} // namespace
