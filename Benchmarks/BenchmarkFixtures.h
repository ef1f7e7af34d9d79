// Real agents' payloads for the benchmarks.
#pragma once

#include "BenchmarkPaths.h"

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

} // namespace vidav::benchmarks
