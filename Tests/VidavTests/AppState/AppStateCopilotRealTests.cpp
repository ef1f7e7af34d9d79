// Copilot CLI as a user runs it: the real Copilot 1.0.102 from npm, offline against the loopback Chat
// Completions stand-in, with the hooks the installer writes into ~/.copilot/hooks/vidav.json running the
// real bridge into a real AppState through the real hook server. In a terminal (a pane of a private tmux)
// its card comes to rest when the turn ends, while Copilot still runs; a card shows the command Copilot runs;
// switched off, nothing of ours is left for Copilot to refuse at its next run.
#include "AppStateTestSupport.h"
#include "RealAgentTest.h"

#include "ChildProcess.h"
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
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

class CopilotRealTest : public RealAgentTest {
protected:
    CopilotRealTest() : RealAgentTest("vidav-copilot") {}
    void SetUp() override {
        std::string failure;
        const auto peer =
            npmPeer("copilot-1.0.102", "@github/copilot@1.0.102", "node_modules/.bin/copilot", failure);
        if (!peer)
            GTEST_SKIP() << "the real Copilot cannot run here: " << failure;
        copilot = *peer / "node_modules/.bin/copilot";
        fs::create_directories(work());
        fs::create_directories(home / ".copilot");
        ASSERT_NO_FATAL_FAILURE(startModel("mock_chat.py"));
        linkBridge();
        ASSERT_TRUE(ConfigInstaller::setEnabled("copilot", true, app.settings));
        ASSERT_NO_FATAL_FAILURE(startHookServer());
    }
    fs::path hookFile() const { return home / ".copilot/hooks/vidav.json"; }
    /// Copilot offline, its model the stand-in's on `modelPort` (else the test's), with no update check.
    std::vector<std::string> copilotEnvironment(std::uint16_t modelPort = 0) const {
        return {"HOME=" + home.string(), "COPILOT_OFFLINE=true",
                "COPILOT_PROVIDER_BASE_URL=http://127.0.0.1:" + std::to_string(modelPort ? modelPort : port) +
                    "/v1",
                "COPILOT_MODEL=mock-model", "COPILOT_AUTO_UPDATE=false"};
    }
    std::string screen(const std::string& pane) const {
        return tmux.run({"capture-pane", "-p", "-t", pane}).value_or("");
    }
    bool shows(const std::string& pane, std::string_view text) {
        return pumpUntil(
            app.queue, [&] { return screen(pane).find(text) != std::string::npos; }, 60s);
    }
    const SessionSnapshot* cardOf(const std::string& prompt) const {
        for (const auto& [key, card] : app.state->cards())
            if (card.source == "copilot" && card.lastUserPrompt == prompt)
                return &card;
        return nullptr;
    }
    /// Every line Copilot logged in its runs so far.
    std::string copilotLogs() const {
        std::string text;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home / ".copilot/logs", error))
            text += readFile(entry.path());
        return text;
    }

    PrivateTmux tmux;
    fs::path copilot;
};

TEST_F(CopilotRealTest, ItsCardComesToRestWhenTheTurnEndsWhileCopilotStillRuns) {
    std::string command = "env";
    for (const std::string& variable : copilotEnvironment())
        command += " '" + variable + "'";
    command += " '" + copilot.string() + "'";
    ASSERT_TRUE(tmux.run({"respawn-pane", "-k", "-t", "work:1.1", "-c", work().string(), command}));
    ASSERT_TRUE(shows("work:1.1", "Do you trust the files in this folder?")) << screen("work:1.1");
    (void)tmux.run({"send-keys", "-t", "work:1.1", "Enter"});
    ASSERT_TRUE(shows("work:1.1", "Interactive")) << screen("work:1.1");
    const std::string prompt = "say hello";
    (void)tmux.run({"send-keys", "-t", "work:1.1", "-l", prompt});
    ASSERT_TRUE(shows("work:1.1", prompt)) << screen("work:1.1");
    (void)tmux.run({"send-keys", "-t", "work:1.1", "Enter"});

    ASSERT_TRUE(pumpUntil(
        app.queue, [&] { return cardOf(prompt) != nullptr; }, 60s))
        << cardsSeen() << screen("work:1.1") << copilotLogs();
    EXPECT_TRUE(pumpUntil(
        app.queue,
        [&] {
            const SessionSnapshot* card = cardOf(prompt);
            return card &&
                   (card->status == AgentActivity::finishedFlare || card->status == AgentActivity::idle);
        },
        60s))
        << "the card still reads " << rawValue(cardOf(prompt)->status) << "\n"
        << screen("work:1.1");
    EXPECT_TRUE(shows("work:1.1", "Done: the turn ran.")) << screen("work:1.1");
    EXPECT_NE(cardOf(prompt), nullptr) << "Copilot still runs: its session has not ended";
}

TEST_F(CopilotRealTest, ItsCardShowsTheCommandItRuns) {
    // A stand-in that has Copilot run one shell command; Copilot sends that tool's arguments as an object.
    const std::uint16_t shellPort = freeLoopbackPort();
    ASSERT_GT(shellPort, 0);
    PeerProcess shellModel({"/usr/bin/python3",
                            (fs::path(paths::ownFixtures) / "peers/mock_chat_shell.py").string(),
                            std::to_string(shellPort)},
                           {"MOCK_COMMAND=touch made-by-agent"}, scratch.path() / "shell-model.log");
    ASSERT_TRUE(awaitConnections(shellPort)) << readFile(scratch.path() / "shell-model.log");
    ChildProcess run({copilot.string(), "-p", "make a file", "--allow-all-tools"},
                     nestedRunEnvironment(copilotEnvironment(shellPort)), work(),
                     scratch.path() / "copilot.txt");
    // The card may go with the session's end once Copilot exits: what it showed is looked at on the way.
    std::optional<std::string> shown;
    const auto showsCommand = [&] {
        for (const auto& [key, card] : app.state->cards()) {
            if (card.source != "copilot")
                continue;
            if (card.toolDescription == "touch made-by-agent")
                shown = card.toolDescription;
            for (const ToolHistoryEntry& entry : card.toolHistory)
                if (entry.tool == "bash" && entry.description)
                    shown = entry.description;
        }
        return shown.has_value();
    };
    EXPECT_TRUE(pumpUntil(app.queue, showsCommand, 120s))
        << cardsSeen() << readFile(scratch.path() / "copilot.txt");
    EXPECT_EQ(shown, "touch made-by-agent");
    ASSERT_EQ(run.waitFor(120s), 0) << readFile(scratch.path() / "copilot.txt");
    EXPECT_TRUE(fs::exists(work() / "made-by-agent")) << readFile(scratch.path() / "copilot.txt");
}

TEST_F(CopilotRealTest, SwitchedOffItLeavesNoHooksFileForCopilotToRefuse) {
    ASSERT_TRUE(fs::exists(hookFile()));
    ASSERT_TRUE(ConfigInstaller::setEnabled("copilot", false, app.settings));
    EXPECT_FALSE(fs::exists(hookFile())) << readFile(hookFile());

    ChildProcess run({copilot.string(), "-p", "say hello"}, nestedRunEnvironment(copilotEnvironment()),
                     work(), scratch.path() / "copilot.txt");
    ASSERT_EQ(run.waitFor(120s), 0) << readFile(scratch.path() / "copilot.txt");
    EXPECT_NE(readFile(scratch.path() / "copilot.txt").find("Done: the turn ran."), std::string::npos)
        << readFile(scratch.path() / "copilot.txt");
    const std::string logs = copilotLogs();
    EXPECT_FALSE(logs.empty()) << "Copilot logs each run under ~/.copilot/logs";
    EXPECT_EQ(logs.find("Invalid hook configuration"), std::string::npos) << logs;
}

} // namespace
} // namespace vidav::testing
