// What every test of a real agent from npm sets up around the agent: the application state behind the real
// hook server, the test's own temporary HOME, a scratch folder with the agent's working folder, a loopback
// stand-in of the model, and the built bridge where the installed hooks run it.
#pragma once

#include "AppStateTestSupport.h"

#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Vidav/Installer/ConfigInstaller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {

/// The steps are the test's to take, in the order its agent needs (some agents' hooks are installed before
/// the server listens, some after); each one that fails does so fatally, so call it under
/// ASSERT_NO_FATAL_FAILURE.
class RealAgentTest : public ::testing::Test {
protected:
    /// `scratchName` names the scratch folder, after the agent.
    explicit RealAgentTest(const std::string& scratchName) : scratch(scratchName) {}

    void TearDown() override {
        hooks.reset();
        if (bridgeLinked)
            ConfigInstaller::setBridgeOrigin(std::nullopt);
    }

    std::filesystem::path work() const { return scratch.path() / "work"; }

    /// Starts the peers' stand-in `script` (a file of Tests/Fixtures/peers) on a free loopback port with
    /// `environment` added, its output in the scratch folder's model.log, and waits until it listens.
    void startModel(const std::string& script, const std::vector<std::string>& environment = {}) {
        port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        model = std::make_unique<PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     (std::filesystem::path(paths::ownFixtures) / "peers" / script).string(),
                                     std::to_string(port)},
            environment, scratch.path() / "model.log");
        ASSERT_TRUE(awaitConnections(port)) << readFile(scratch.path() / "model.log");
    }

    /// The built bridge, where the installer puts it: linked, since a copy would not find the sanitizer
    /// build's libraries beside it. An application with no bridge beside it keeps that one.
    void linkBridge() {
        std::filesystem::create_directories(
            std::filesystem::path(ConfigInstaller::bridgePath()).parent_path());
        std::filesystem::create_symlink(paths::bridge, ConfigInstaller::bridgePath());
        ConfigInstaller::setBridgeOrigin(scratch.path() / "app/bin/vidav");
        bridgeLinked = true;
    }

    /// The real hook server in front of the state, listening.
    void startHookServer() {
        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }

    /// The cards, one line each, for a failure's message.
    std::string cardsSeen() const {
        std::string text;
        for (const auto& [key, card] : app.state->cards())
            text += key + " " + card.source + " " + std::string(rawValue(card.status)) + " " +
                    card.lastUserPrompt.value_or("(no prompt)") + "\n";
        return text;
    }

    AppStateFixture app;
    std::unique_ptr<AppStateHookServer> hooks;
    TemporaryDirectory scratch;
    std::filesystem::path home = std::getenv("HOME");
    std::uint16_t port = 0;
    std::unique_ptr<PeerProcess> model;

private:
    bool bridgeLinked = false;
};

} // namespace vidav::testing
