// One turn of the real Claude Code against the loopback Messages API stand-in, for tests that read what it
// writes.
#pragma once

#include "CodexTurn.h"
#include "LoopbackPort.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vidav::testing {

/// Runs one `claude -p` turn of the real Claude Code (npm @anthropic-ai/claude-code 2.1.348, installed into
/// the peers' cache when missing) in `work` with HOME=`home`, through Fixtures/peers/claude_turn.sh. The
/// turn's output goes to "<home>/claude-turn.log". Absent when the turn ran; otherwise what failed, with that
/// output.
inline std::optional<std::string> runClaudeTurn(const std::filesystem::path& home,
                                                const std::filesystem::path& work,
                                                const std::string& prompt) {
    namespace fs = std::filesystem;
    std::string failure;
    const auto peer = npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348",
                              "node_modules/@anthropic-ai/claude-code/bin/claude.exe", failure);
    if (!peer)
        return failure;
    const int port = freeLoopbackPort();
    if (port <= 0)
        return std::string("no free loopback port");
    fs::create_directories(work);
    fs::create_directories(home);
    const fs::path log = home / "claude-turn.log";
    std::string command = "PEERS_CACHE='" + peer->string() + "' '";
    command += (fs::path(paths::ownFixtures) / "peers/claude_turn.sh").string();
    command +=
        "' '" + home.string() + "' '" + work.string() + "' " + std::to_string(port) + " '" + prompt + "'";
    return runTurnScript(command, log, "the Claude Code turn failed");
}

} // namespace vidav::testing
