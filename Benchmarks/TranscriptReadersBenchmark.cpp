// The one-shot transcript readers read a bounded window, never the whole file: a card attached to a session
// of a hundred megabytes costs what one of a megabyte does. Each reader runs on a 1 MB and a 100 MB file that
// end in the same tail; the two times should match.
#include "ZovirOrez/Codex/CodexHelperActivity.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexRolloutRows.h"
#include "ZovirOrez/Discovery/SessionModelLookup.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"
#include "ZovirOrez/Transcripts/CopilotSessionStore.h"
#include "ZovirOrez/Transcripts/CursorTranscripts.h"
#include "ZovirOrez/Transcripts/QoderCodeBuddyTranscripts.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vidav;
namespace fs = std::filesystem;

/// The files the benchmarks wrote, removed when the program ends.
struct WrittenTranscripts {
    std::vector<fs::path> paths;
    ~WrittenTranscripts() {
        for (const fs::path& path : paths) {
            std::error_code error;
            fs::remove(path, error);
        }
    }
} writtenTranscripts;

/// A file of `bytes` bytes under the temporary folder: its first line, filler lines no reader keeps, then
/// `tail` repeated until the last 512 KiB are tail.
std::string transcriptOfSize(const std::string& name, const std::string& firstLine, const std::string& tail,
                             std::size_t bytes) {
    const fs::path path =
        fs::temp_directory_path() / ("vidav-bench-" + std::to_string(::getpid()) + "-" + name);
    if (fs::exists(path) && fs::file_size(path) >= bytes)
        return path.string();
    std::string ending;
    while (ending.size() < (512u << 10))
        ending += tail;
    const std::string filler = R"({"type":"progress","data":")" + std::string(1000, 'f') + "\"}\n";
    writtenTranscripts.paths.push_back(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << firstLine << '\n';
    std::size_t written = firstLine.size() + 1;
    while (written + filler.size() + ending.size() < bytes) {
        out << filler;
        written += filler.size();
    }
    out << ending;
    return path.string();
}

/// One Codex turn as a rollout records it: the prompt, a helper's activity, the reply and the turn's end.
const std::string codexTail =
    R"({"timestamp":"2026-12-17T10:00:00Z","type":"turn_context","payload":{"model":"gpt-5"}})"
    "\n"
    R"({"timestamp":"2026-12-17T10:00:01Z","type":"event_msg","payload":{"type":"user_message","message":"say hello"}})"
    "\n"
    R"({"timestamp":"2026-12-17T10:00:02Z","type":"event_msg","payload":{"type":"item_completed","item":{"type":"SubAgentActivity","kind":"started","agent_thread_id":"h1"}}})"
    "\n"
    R"({"timestamp":"2026-12-17T10:00:03Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Done: the command ran."}]}})"
    "\n"
    R"({"timestamp":"2026-12-17T10:00:04Z","type":"event_msg","payload":{"type":"task_complete"}})"
    "\n";
const std::string codexFirstLine =
    R"({"type":"session_meta","payload":{"id":"t1","cwd":"/w","originator":"codex_exec","source":"exec"}})";

/// Runs `read` on the file of state.range(0) MB: a Claude transcript, or a Codex rollout.
void readTranscriptOfSize(benchmark::State& state, bool codex, void (*read)(const std::string&)) {
    const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
    const std::string path =
        codex ? transcriptOfSize("codex-" + std::to_string(megabytes) + ".jsonl", codexFirstLine, codexTail,
                                 megabytes << 20)
              : transcriptOfSize("claude-" + std::to_string(megabytes) + ".jsonl", R"({"type":"summary"})",
                                 vidav::benchmarks::claudeBashTurnTranscript(), megabytes << 20);
    for (auto _ : state)
        read(path);
}

void readCodexTurnEndAndHelpers(const std::string& path) {
    const auto text = TranscriptReads::readTranscriptTail(path, CodexRolloutReaders::turnEndTail);
    benchmark::DoNotOptimize(CodexRolloutReaders::latestTerminalTurnTimestamp(*text));
    benchmark::DoNotOptimize(CodexHelperActivity::activities(*text));
}

/// Each reader on a 1 MB and a 100 MB file.
const bool transcriptReadersRegistered = [] {
    const struct {
        const char* name;
        bool codex;
        void (*read)(const std::string&);
    } readers[] = {
        {"BM_ClaudeTranscriptRows", false,
         [](const std::string& path) { benchmark::DoNotOptimize(ClaudeTranscriptRows::readRecent(path)); }},
        {"BM_CodexRolloutRows", true,
         [](const std::string& path) { benchmark::DoNotOptimize(CodexRolloutRows::readRecent(path)); }},
        {"BM_CodexRolloutFirstLine", true,
         [](const std::string& path) { benchmark::DoNotOptimize(CodexRolloutReaders::meta(path)); }},
        {"BM_CodexTurnEndAndHelpers", true, readCodexTurnEndAndHelpers},
        // The other agents' tail readers, over the same lines: each reads its last window once.
        {"BM_ClaudeModelTail", false,
         [](const std::string& path) {
             benchmark::DoNotOptimize(SessionModelLookup::readModelFromTail(path));
         }},
        {"BM_CopilotLogTail", false,
         [](const std::string& path) { benchmark::DoNotOptimize(CopilotSessionStore::readRecent(path)); }},
        {"BM_CursorTranscriptTail", false,
         [](const std::string& path) { benchmark::DoNotOptimize(CursorTranscripts::readRecent(path)); }},
        {"BM_CodeBuddyTranscriptTail", false,
         [](const std::string& path) {
             benchmark::DoNotOptimize(QoderCodeBuddyTranscripts::readRecentFromCodeBuddy(path));
         }},
    };
    for (const auto& reader : readers)
        benchmark::RegisterBenchmark(
            reader.name,
            [reader](benchmark::State& state) { readTranscriptOfSize(state, reader.codex, reader.read); })
            ->Arg(1)
            ->Arg(100);
    return true;
}();

} // namespace
