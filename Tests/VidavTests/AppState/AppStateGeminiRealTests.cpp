// Gemini CLI as most users run it: the real Gemini CLI 0.72.0 from npm in its terminal UI, in a pane of a
// private tmux, offline against the loopback generateContent stand-in, with the hooks the installer writes
// into ~/.gemini/settings.json running the real bridge into a real AppState through the real hook server.
// Its card works through the turn and comes to rest when Gemini goes back to its prompt; in Gemini's default
// approval mode the card's Allow lets the call go on to Gemini's own question, and the card's Deny reaches
// Gemini with its reason.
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

class GeminiRealTest : public TerminalAgentTest {
protected:
    GeminiRealTest() : TerminalAgentTest("vidav-gemini", "gemini") {}
    void SetUp() override {
        std::string failure;
        const auto peer =
            npmPeer("gemini-cli-0.72.0", "@google/gemini-cli@0.72.0", "node_modules/.bin/gemini", failure);
        if (!peer)
            GTEST_SKIP() << "the real Gemini CLI cannot run here: " << failure;
        gemini = *peer / "node_modules/.bin/gemini";
        fs::create_directories(work());
        // What a user's ~/.gemini holds after the first run: signed in with an API key, no update check, and
        // the folder trusted (else its first screen asks).
        fs::create_directories(home / ".gemini");
        writeFile(
            home / ".gemini/settings.json",
            R"({"general":{"enableAutoUpdate":false},"security":{"auth":{"selectedType":"gemini-api-key"}},)"
            R"("privacy":{"usageStatisticsEnabled":false}})");
        writeFile(home / ".gemini/trustedFolders.json", JSONValue{{work().string(), "TRUST_FOLDER"}}.dump());
        ASSERT_NO_FATAL_FAILURE(startModel("mock_gemini.py", {"MOCK_COMMAND=touch made-by-agent"}));
        linkBridge();
        ASSERT_TRUE(ConfigInstaller::setEnabled("gemini", true, app.settings));
        ASSERT_NE(readFile(home / ".gemini/settings.json").find("AfterAgent"), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(startHookServer());
    }
    /// Gemini's interactive UI in the pane, its model the stand-in's, given `prompt` once it is ready.
    void startGeminiWith(const std::string& prompt) {
        // A terminal UI that finds CI in its environment runs as a pipe and reads its prompt from standard
        // input.
        const std::string command = "env -u CI -u CONTINUOUS_INTEGRATION 'HOME=" + home.string() +
                                    "' 'GOOGLE_GEMINI_BASE_URL=http://127.0.0.1:" + std::to_string(port) +
                                    "' GEMINI_API_KEY=offline '" + gemini.string() + "'";
        startWith(command, prompt);
    }
    /// Everything Gemini recorded of its conversations so far.
    std::string transcripts() const {
        std::string text;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(home / ".gemini/tmp", error))
            if (entry.is_regular_file() && entry.path().extension() == ".jsonl")
                text += readFile(entry.path());
        return text;
    }

    fs::path gemini;
};

TEST_F(GeminiRealTest, TheCardsAllowLeavesGeminisOwnQuestionAndTheCardRestsWhenTheTurnEnds) {
    const std::string prompt = "make a file";
    startGeminiWith(prompt);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(cardOf(prompt)->status, AgentActivity::working);
    ASSERT_TRUE(pumpUntil(
        app.queue, [&] { return promptIdOf(prompt).has_value(); }, 90s))
        << cardsSeen() << screen();
    EXPECT_EQ(cardOf(prompt)->status, AgentActivity::needsInput);
    InlinePermissionKeys(app.state->panel(), promptIdOf(prompt)).allowOnce();

    // Its hooks cannot allow in the default approval mode: Gemini asks in its own terminal.
    ASSERT_TRUE(shows("Allow execution of")) << screen();
    EXPECT_FALSE(fs::exists(work() / "made-by-agent"));
    (void)tmux.run({"send-keys", "-t", pane, "Enter"});
    ASSERT_TRUE(shows("Done: the command ran.")) << screen();
    EXPECT_TRUE(fs::exists(work() / "made-by-agent"));

    EXPECT_TRUE(pumpUntil(
        app.queue, [&] { return atRest(prompt); }, 60s))
        << "the card still reads " << rawValue(cardOf(prompt)->status) << "\n"
        << screen();
    EXPECT_TRUE(cardOf(prompt)->subagents.empty()) << "the main turn is no subagent";
    EXPECT_NE(cardOf(prompt), nullptr) << "Gemini still runs: its session has not ended";
}

TEST_F(GeminiRealTest, TheCardsDenyReachesGeminiWithItsReason) {
    const std::string prompt = "make a file";
    startGeminiWith(prompt);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pumpUntil(
        app.queue, [&] { return promptIdOf(prompt).has_value(); }, 90s))
        << cardsSeen() << screen();
    InlinePermissionKeys(app.state->panel(), promptIdOf(prompt)).deny();

    ASSERT_TRUE(shows("Done: the command ran.")) << screen();
    EXPECT_FALSE(fs::exists(work() / "made-by-agent"));
    EXPECT_EQ(screen().find("Allow execution of"), std::string::npos) << screen();
    EXPECT_TRUE(pumpUntil(
        app.queue, [&] { return transcripts().find("Tool execution blocked") != std::string::npos; }, 30s));
    EXPECT_NE(transcripts().find("Tool execution blocked: Denied in Quillmere."), std::string::npos)
        << transcripts();
    EXPECT_TRUE(pumpUntil(
        app.queue, [&] { return atRest(prompt); }, 60s))
        << cardsSeen() << screen();
}

} // namespace
} // namespace vidav::testing
