// Reading a Claude session's title costs two 64 KiB windows whatever the transcript's size: a card of a
// 200 MB session is titled as fast as one of a megabyte. The yardstick reads the same two windows with two
// bare pread(2) calls; the ratio to it should stay near one and equal for both sizes.
#include "Vidav/SessionFacts/SessionTitleStore.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace vidav;
namespace fs = std::filesystem;

/// A transcript of `megabytes` under a temporary folder of its own, removed when the program ends: a custom
/// title near the start, assistant lines, and a generated title near the end.
struct TitledTranscript {
    fs::path folder;
    std::string path;

    explicit TitledTranscript(std::size_t megabytes) {
        folder = fs::temp_directory_path() /
                 ("vidav-title-bench-" + std::to_string(::getpid()) + "-" + std::to_string(megabytes));
        fs::create_directories(folder);
        path = (folder / "session.jsonl").string();
        const std::string filler =
            R"({"type":"assistant","message":{"content":")" + std::string(900, 'w') + "\"}}\n";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << R"({"type":"custom-title","customTitle":"Release notes"})" << '\n';
        const std::size_t bytes = megabytes << 20;
        for (std::size_t written = 0; written < bytes; written += filler.size())
            out << filler;
        out << R"({"type":"ai-title","aiTitle":"Generated"})" << '\n';
    }
    ~TitledTranscript() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

const TitledTranscript& transcriptOf(std::size_t megabytes) {
    static const TitledTranscript small(1);
    static const TitledTranscript large(200);
    return megabytes == 1 ? small : large;
}

void BM_ReadClaudeTitle(benchmark::State& state) {
    const TitledTranscript& transcript = transcriptOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const TitleRead read = SessionTitleStore::readClaudeTitle(transcript.path);
        if (!read.title || read.title->title != "Release notes")
            state.SkipWithError("the custom title was not found");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadClaudeTitle)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

/// The yardstick: the two windows read with nothing parsed.
void BM_ReadTwoWindows(benchmark::State& state) {
    const TitledTranscript& transcript = transcriptOf(static_cast<std::size_t>(state.range(0)));
    const std::size_t window = SessionTitleStore::claudeWindow;
    std::string buffer(window, '\0');
    for (auto _ : state) {
        const int descriptor = ::open(transcript.path.c_str(), O_RDONLY | O_CLOEXEC);
        const off_t size = ::lseek(descriptor, 0, SEEK_END);
        benchmark::DoNotOptimize(::pread(descriptor, buffer.data(), window, 0));
        benchmark::DoNotOptimize(
            ::pread(descriptor, buffer.data(), window, size - static_cast<off_t>(window)));
        ::close(descriptor);
    }
}
BENCHMARK(BM_ReadTwoWindows)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
