// Qwen Code as a user runs it: the real Qwen Code 0.24.4 from npm in its terminal UI, in a pane of a private
// tmux, offline against the loopback Chat Completions stand-in, with the hooks the installer writes into
// ~/.qwen/settings.json (Claude Code's event names) running the real bridge into a real AppState through the
// real hook server. Its shell call asks on the card, the card's keys decide it, and the card comes to rest
// when the turn ends (its Stop hook) while Qwen still runs.
#include "AppStateTestSupport.h"
#include "TerminalAgentTest.h"

#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Vidav/CardControls/SessionCardActions.h"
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

class QwenRealTest : public TerminalAgentTest {
protected:
    QwenRealTest() : TerminalAgentTest("vidav-qwen", "qwen") {}
    void SetUp() override {
        std::string failure;
        const auto peer =
            npmPeer("qwen-code-0.24.4", "@qwen-code/qwen-code@0.24.4", "node_modules/.bin/qwen", failure);
        if (!peer)
            GTEST_SKIP() << "the real Qwen Code cannot run here: " << failure;
        qwen = *peer / "node_modules/.bin/qwen";
        fs::create_directories(work());
        // No update of its own (it would run a global npm install), and its auto mode's notice already seen.
        fs::create_directories(home / ".qwen");
        writeFile(home / ".qwen/settings.json",
                  R"({"general":{"enableAutoUpdate":false},"ui":{"autoModeAcknowledged":true}})");
        ASSERT_NO_FATAL_FAILURE(startModel("mock_chat_shell.py", {"MOCK_COMMAND=touch made-by-agent"}));
        linkBridge();
        ASSERT_TRUE(ConfigInstaller::setEnabled("qwen", true, app.settings));
        ASSERT_NE(readFile(home / ".qwen/settings.json").find("PermissionRequest"), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(startHookServer());
    }
    /// Qwen's interactive UI in the pane, its model the stand-in's, given `prompt` once it is ready.
    void startQwenWith(const std::string& prompt) {
        const std::string command = "env -u CI -u CONTINUOUS_INTEGRATION 'HOME=" + home.string() +
                                    "' 'OPENAI_BASE_URL=http://127.0.0.1:" + std::to_string(port) +
                                    "/v1' OPENAI_API_KEY=offline OPENAI_MODEL=mock-model '" + qwen.string() +
                                    "' --auth-type openai";
        startWith(command, prompt);
    }
    fs::path qwen;
};

TEST_F(QwenRealTest, TheCardsAllowRunsTheCommandAndTheCardRestsWhenTheTurnEnds) {
    const std::string prompt = "make a file";
    startQwenWith(prompt);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(cardOf(prompt)->status, AgentActivity::working);
    ASSERT_TRUE(pumpUntil(
        app.queue, [&] { return promptIdOf(prompt).has_value(); }, 90s))
        << cardsSeen() << screen();
    EXPECT_EQ(cardOf(prompt)->status, AgentActivity::needsInput);
    EXPECT_FALSE(fs::exists(work() / "made-by-agent"));
    InlinePermissionKeys(app.state->panel(), promptIdOf(prompt)).allowOnce();

    // The card's answer is Qwen's: it does not ask again in its terminal.
    ASSERT_TRUE(shows("Done: the command ran.")) << screen();
    EXPECT_TRUE(fs::exists(work() / "made-by-agent")) << screen();
    EXPECT_EQ(screen().find("Allow execution of"), std::string::npos) << screen();
    EXPECT_TRUE(pumpUntil(
        app.queue, [&] { return atRest(prompt); }, 60s))
        << "the card still reads " << rawValue(cardOf(prompt)->status) << "\n"
        << screen();
    EXPECT_NE(cardOf(prompt), nullptr) << "Qwen still runs: its session has not ended";
    EXPECT_TRUE(cardOf(prompt)->subagents.empty()) << cardOf(prompt)->subagents.size();
}

TEST_F(QwenRealTest, TheCardsDenyFailsTheCallAndTheTurnGoesOnToItsEnd) {
    const std::string prompt = "make a file";
    startQwenWith(prompt);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pumpUntil(
        app.queue, [&] { return promptIdOf(prompt).has_value(); }, 90s))
        << cardsSeen() << screen();
    InlinePermissionKeys(app.state->panel(), promptIdOf(prompt)).deny();

    // Qwen takes the hook's answer as its own: the call fails and the turn goes on to its end.
    ASSERT_TRUE(shows("Permission denied by hook")) << screen();
    ASSERT_TRUE(shows("Done: the command ran.")) << screen();
    EXPECT_FALSE(fs::exists(work() / "made-by-agent"));
    EXPECT_EQ(screen().find("Allow execution of"), std::string::npos) << screen();
    EXPECT_TRUE(pumpUntil(
        app.queue, [&] { return atRest(prompt); }, 60s))
        << cardsSeen() << screen();
}

} // namespace
} // namespace vidav::testing
