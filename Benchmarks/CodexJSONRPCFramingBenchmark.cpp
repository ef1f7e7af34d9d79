// Framing the Codex app-server's output: many small lines at once, and one long line arriving in 64 KiB
// chunks. Both must stay linear in the bytes read: a long line is searched for its end only once.
#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CodexDrainSmallLines(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::string chunk;
    for (std::size_t index = 0; index < count; ++index)
        chunk += std::string(R"({"method":"thread/status/changed","params":{"threadId":"t)") +
                 std::to_string(index) + R"(","status":{"type":"active"}}})" + "\n";
    for (auto _ : state) {
        vidav::CodexJSONRPC::LineBuffer buffer;
        buffer.bytes = chunk;
        auto messages = vidav::CodexJSONRPC::drainMessages(buffer);
        benchmark::DoNotOptimize(messages);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_CodexDrainSmallLines)->Arg(2500)->Arg(5000)->Arg(10000)->Complexity(benchmark::oN);

void BM_CodexDrainOneLongLineInChunks(benchmark::State& state) {
    constexpr std::size_t chunkSize = 64 * 1024;
    const auto size = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    const std::string head = R"({"method":"item/agentMessage/delta","params":{"delta":")";
    const std::string tail = "\"}}\n";
    const std::string line = head + std::string(size - head.size() - tail.size(), 'x') + tail;
    for (auto _ : state) {
        vidav::CodexJSONRPC::LineBuffer buffer;
        std::size_t drained = 0;
        for (std::size_t offset = 0; offset < line.size(); offset += chunkSize) {
            buffer.bytes.append(line, offset, chunkSize);
            drained += vidav::CodexJSONRPC::drainMessages(buffer).size();
        }
        if (drained != 1)
            state.SkipWithError("the long line was not read as one message");
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_CodexDrainOneLongLineInChunks)->Arg(2)->Arg(5)->Arg(10)->Complexity(benchmark::oN);

} // namespace
