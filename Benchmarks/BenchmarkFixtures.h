// Real agents' payloads and transcripts for the benchmarks, and the timing of a yardstick measured in the
// same run.
#pragma once

#include "BenchmarkPaths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vidav::benchmarks {

/// The whole of the fixture file at `path`. A missing or empty one ends the run naming it: a benchmark fed
/// nothing would measure an empty input, or an application with no cards, and print its figure as if whole.
inline std::string fixtureText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    if (in)
        out << in.rdbuf();
    std::string text = std::move(out).str();
    if (text.empty()) {
        std::fprintf(stderr, "benchmark fixture %s is missing\n", path.c_str());
        std::abort();
    }
    return text;
}

/// A hook payload Claude Code wrote during one Bash turn, from the shared fixtures folder.
inline std::string claudeBashTurnPayload(const char* name) {
    return fixtureText(std::filesystem::path(paths::sharedFixtures) / "claude-code/bash-turn" / name);
}

/// The transcript Claude Code wrote during that turn.
inline std::string claudeBashTurnTranscript() {
    return fixtureText(std::filesystem::path(paths::sharedFixtures) /
                       "claude-code/bash-turn/transcript.jsonl");
}

/// The middle one of `values` (the upper middle for an even count), for figures of interleaved rounds.
inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// The mean time of one of `rounds` runs of `work`, for a yardstick measured in the same run.
template <typename Work> double secondsPerRound(int rounds, Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

} // namespace vidav::benchmarks
