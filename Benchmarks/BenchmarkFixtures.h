// Real agents' payloads for the benchmarks, and the timing of a yardstick measured in the same run.
#pragma once

#include "BenchmarkPaths.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace vidav::benchmarks {

/// A hook payload Claude Code wrote during one Bash turn, from the shared fixtures folder.
inline std::string claudeBashTurnPayload(const char* name) {
    std::ifstream in(std::string(vidav::benchmarks::paths::sharedFixtures) + "/claude-code/bash-turn/" +
                     name);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// The mean time of one of `rounds` runs of `work`, for a yardstick measured in the same run.
template <typename Work> double secondsPerRound(int rounds, Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

} // namespace vidav::benchmarks
