// The chat formatter on an agent's reply as cards draw it: a miss renders the text (inline Markdown with a
// fenced block), a repeat is served from the memo. Cards redraw far more often than their text changes.
#include "Vidav/Card/ChatMessageTextFormatter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

/// A reply of about `bytes` bytes in the shape agents write: paragraphs with strong, emphasis, code and
/// links, and a fenced block now and then.
std::string agentReplyText(std::size_t bytes) {
    std::string text;
    for (int k = 0; text.size() < bytes; ++k) {
        text += "I changed **`src/file" + std::to_string(k) +
                ".cpp`** so the *reader* keeps its place; see " + "[the notes](https://example.com/notes/" +
                std::to_string(k) + ") for why_it_matters.\n\n";
        if (k % 4 == 3)
            text += "```cpp\nint value = compute(*pointer, **twice);\n```\n";
    }
    return text;
}

void BM_ChatFormatterRender(benchmark::State& state) {
    const std::string reply = agentReplyText(static_cast<std::size_t>(state.range(0)));
    std::uint64_t serial = 0;
    for (auto _ : state) {
        // A text the memo has never seen, so each round renders.
        auto styled = vidav::ChatMessageTextFormatter::inlineMarkdown(reply + std::to_string(++serial));
        benchmark::DoNotOptimize(styled);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ChatFormatterRender)->Arg(2 * 1024)->Arg(20 * 1024);

void BM_ChatFormatterCacheHit(benchmark::State& state) {
    const std::string reply = agentReplyText(static_cast<std::size_t>(state.range(0)));
    benchmark::DoNotOptimize(vidav::ChatMessageTextFormatter::inlineMarkdown(reply));
    for (auto _ : state) {
        auto styled = vidav::ChatMessageTextFormatter::inlineMarkdown(reply);
        benchmark::DoNotOptimize(styled);
    }
}
BENCHMARK(BM_ChatFormatterCacheHit)->Arg(2 * 1024)->Arg(20 * 1024);

} // namespace
