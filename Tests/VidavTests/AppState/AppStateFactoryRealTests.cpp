// Factory's droid as a user runs it without a login: the real droid 0.225.2 from npm (its platform package),
// `droid exec` with a model of the user's own config against the loopback Chat Completions stand-in, with the
// hooks the installer writes into ~/.factory/settings.json running the real bridge into a real AppState
// through the real hook server. Droid must find nothing to warn of in our hooks, and the card must name the
// model the session ran.
#include "AppStateTestSupport.h"

#include "ChildProcess.h"
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/InstallDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FactoryRealTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string failure;
        const auto peer = npmPeer("factory-cli-0.225.2", "@factory/cli-linux-x64@0.225.2",
                                  "node_modules/@factory/cli-linux-x64/bin/droid", failure);
        if (!peer)
            GTEST_SKIP() << "the real droid cannot run here: " << failure;
        droid = *peer / "node_modules/@factory/cli-linux-x64/bin/droid";
        home = std::getenv("HOME");
        fs::create_directories(work());
        port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        model = std::make_unique<PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     (fs::path(paths::ownFixtures) / "peers/mock_chat_shell.py").string(),
                                     std::to_string(port)},
            std::vector<std::string>{"MOCK_COMMAND=touch made-by-agent"}, scratch.path() / "model.log");
        ASSERT_TRUE(awaitConnections(port)) << readFile(scratch.path() / "model.log");
        // A model of the user's own, as droid's bring-your-own-key configuration names it.
        fs::create_directories(home / ".factory");
        writeFile(
            home / ".factory/config.json",
            R"({"custom_models":[{"model_display_name":"mock","model":"mock-model","base_url":"http://127.0.0.1:)" +
                std::to_string(port) +
                R"(/v1","api_key":"x","provider":"generic-chat-completion-api","max_tokens":1000}]})");
        fs::create_directories(fs::path(ConfigInstaller::bridgePath()).parent_path());
        fs::create_symlink(paths::bridge, ConfigInstaller::bridgePath());
        ConfigInstaller::setBridgeOrigin(scratch.path() / "app/bin/vidav");
        ASSERT_TRUE(ConfigInstaller::setEnabled("droid", true, app.settings));
        ASSERT_TRUE(fs::exists(home / ".factory/settings.json"));
        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }
    void TearDown() override {
        hooks.reset();
        ConfigInstaller::setBridgeOrigin(std::nullopt);
    }

    fs::path work() const { return scratch.path() / "work"; }
    std::string droidLog() const { return readFile(home / ".factory/logs/droid-log-single.log"); }

    AppStateFixture app;
    std::unique_ptr<AppStateHookServer> hooks;
    TemporaryDirectory scratch{"vidav-droid"};
    fs::path droid;
    fs::path home;
    std::uint16_t port = 0;
    std::unique_ptr<PeerProcess> model;
};

TEST_F(FactoryRealTest, DroidFindsNothingToWarnOfAndTheCardNamesTheModelTheSessionRan) {
    ChildProcess run({droid.string(), "exec", "--auto", "high", "-m", "custom:mock-0", "make a file"},
                     nestedRunEnvironment({"HOME=" + home.string()}), work(), scratch.path() / "droid.txt");
    // Droid names its default model as the session starts and the session's own a moment later; the card
    // may go with the session's end, so what it showed is looked at on the way.
    std::optional<std::string> shownModel;
    bool sawTool = false;
    const auto seen = [&] {
        for (const auto& [key, card] : app.state->cards()) {
            if (card.source != "droid")
                continue;
            if (card.model)
                shownModel = card.model;
            sawTool = sawTool || !card.toolHistory.empty();
        }
        return run.exited() && sawTool;
    };
    EXPECT_TRUE(pumpUntil(app.queue, seen, 120s)) << readFile(scratch.path() / "droid.txt");
    ASSERT_EQ(run.waitFor(120s), 0) << readFile(scratch.path() / "droid.txt");
    EXPECT_TRUE(fs::exists(work() / "made-by-agent")) << readFile(scratch.path() / "droid.txt");
    EXPECT_EQ(shownModel, "mock") << "droid shows a model of the user's config by its name";

    const std::string log = droidLog();
    ASSERT_FALSE(log.empty()) << "droid logs each run under ~/.factory/logs";
    EXPECT_EQ(log.find("Ignoring unknown hook event keys"), std::string::npos) << log;
}

} // namespace
} // namespace vidav::testing
