// Factory's droid as a user runs it without a login: the real droid 0.225.2 from npm (its platform package),
// `droid exec` with a model of the user's own config against the loopback Chat Completions stand-in, with the
// hooks the installer writes into ~/.factory/settings.json running the real bridge into a real AppState
// through the real hook server. Droid must find nothing to warn of in our hooks, and the card must name the
// model the session ran.
#include "AppStateTestSupport.h"
#include "RealAgentTest.h"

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

class FactoryRealTest : public RealAgentTest {
protected:
    FactoryRealTest() : RealAgentTest("vidav-droid") {}
    void SetUp() override {
        std::string failure;
        const auto peer = npmPeer("factory-cli-0.225.2", "@factory/cli-linux-x64@0.225.2",
                                  "node_modules/@factory/cli-linux-x64/bin/droid", failure);
        if (!peer)
            GTEST_SKIP() << "the real droid cannot run here: " << failure;
        droid = *peer / "node_modules/@factory/cli-linux-x64/bin/droid";
        fs::create_directories(work());
        ASSERT_NO_FATAL_FAILURE(startModel("mock_chat_shell.py", {"MOCK_COMMAND=touch made-by-agent"}));
        // A model of the user's own, as droid's bring-your-own-key configuration names it.
        fs::create_directories(home / ".factory");
        writeFile(
            home / ".factory/config.json",
            R"({"custom_models":[{"model_display_name":"mock","model":"mock-model","base_url":"http://127.0.0.1:)" +
                std::to_string(port) +
                R"(/v1","api_key":"x","provider":"generic-chat-completion-api","max_tokens":1000}]})");
        linkBridge();
        ASSERT_TRUE(ConfigInstaller::setEnabled("droid", true, app.settings));
        ASSERT_TRUE(fs::exists(home / ".factory/settings.json"));
        ASSERT_NO_FATAL_FAILURE(startHookServer());
    }
    std::string droidLog() const { return readFile(home / ".factory/logs/droid-log-single.log"); }

    fs::path droid;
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
