// One turn of the real Codex against the loopback Responses API stand-in, for tests that read what it writes.
#pragma once

#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {

/// Runs a peer's turn script through the shell, its output into `log`. Absent when it exited 0; otherwise
/// `failure` followed by that output.
inline std::optional<std::string> runTurnScript(const std::string& command, const std::filesystem::path& log,
                                                const std::string& failure) {
    const int status = std::system((command + " > '" + log.string() + "' 2>&1").c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    return failure + ":\n" + readFile(log);
}

/// The loopback Responses API stand-in (Fixtures/peers/mock_openai.py) on `port`, with `environment` (its
/// MOCK_ settings), its output into `log`; null when it does not take connections within the wait.
inline std::unique_ptr<PeerProcess> openAIStandIn(int port, const std::vector<std::string>& environment,
                                                  const std::filesystem::path& log) {
    auto model = std::make_unique<PeerProcess>(
        std::vector<std::string>{
            "/usr/bin/python3", (std::filesystem::path(paths::ownFixtures) / "peers/mock_openai.py").string(),
            std::to_string(port)},
        environment, log);
    if (!awaitConnections(static_cast<std::uint16_t>(port)))
        return nullptr;
    return model;
}

/// A config.toml for Codex against the stand-in on `port`: Codex asks before it leaves the sandbox, its hooks
/// are on, and the folder `project` is trusted, so Codex opens there without asking first.
inline std::string standInCodexConfig(int port, const std::filesystem::path& project) {
    return "model = \"gpt-5-mock\"\nmodel_provider = \"mock\"\napproval_policy = \"on-request\"\n\n"
           "[features]\nhooks = true\n\n[model_providers.mock]\nname = \"mock\"\n"
           "base_url = \"http://127.0.0.1:" +
           std::to_string(port) +
           "/v1\"\nwire_api = \"responses\"\nenv_key = \"MOCK_API_KEY\"\n\n[projects.\"" + project.string() +
           "\"]\ntrust_level = \"trusted\"\n";
}

/// Runs one `codex exec` turn of the real Codex (npm @openai/codex 0.177.3, installed into the peers' cache
/// when missing) in `work` with HOME=`home`, against Fixtures/peers/mock_openai.py answering by `scenario`.
/// Codex's home is `codexHome`, else "<home>/.codex"; `extraArguments` go to `codex exec` as they stand. The
/// turn's output goes to "<home>/codex-turn.log". Absent when the turn ran; otherwise what failed, with that
/// output.
inline std::optional<std::string> runCodexTurn(const std::filesystem::path& home,
                                               const std::filesystem::path& work, const std::string& scenario,
                                               const std::string& prompt,
                                               const std::optional<std::filesystem::path>& codexHome = {},
                                               const std::string& extraArguments = {}) {
    namespace fs = std::filesystem;
    std::string failure;
    const auto peer = npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
    if (!peer)
        return failure;
    const int port = freeLoopbackPort();
    if (port <= 0)
        return std::string("no free loopback port");
    fs::create_directories(work);
    const fs::path log = home / "codex-turn.log";
    std::string command = "PEERS_CACHE='" + peer->string() + "' ";
    if (codexHome)
        command += "CODEX_HOME_DIR='" + codexHome->string() + "' ";
    if (!extraArguments.empty())
        command += "CODEX_EXTRA_ARGS='" + extraArguments + "' ";
    command += "'" + (fs::path(paths::ownFixtures) / "peers/codex_turn.sh").string() + "' '" + home.string() +
               "' '" + work.string() + "' " + std::to_string(port) + " " + scenario + " '" + prompt + "'";
    return runTurnScript(command, log, "the Codex turn failed");
}

} // namespace vidav::testing
