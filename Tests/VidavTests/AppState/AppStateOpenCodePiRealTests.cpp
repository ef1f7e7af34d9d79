// OpenCode and Pi as users run them: the real agents from npm (OpenCode 1.19.5, Pi 0.73.1), each one turn
// that runs a shell command against the loopback Chat Completions stand-in, with the plugin and the extension
// the installer writes running the real bridge into a real AppState through the real hook server. Each card
// shows the command and comes to rest at the turn's end.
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

/// What a card of the source showed while the agent ran: a command of its tools, its rest.
struct Seen {
    std::optional<std::string> command;
    bool rested = false;
};

class PluginAgentRealTest : public RealAgentTest {
protected:
    PluginAgentRealTest() : RealAgentTest("vidav-plugin-agent") {}
    void SetUp() override {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        configHome = config && *config ? fs::path(config) : home / ".config";
        fs::create_directories(work());
        ASSERT_NO_FATAL_FAILURE(startModel("mock_chat_shell.py", {"MOCK_COMMAND=touch made-by-agent"}));
        linkBridge();
        ASSERT_NO_FATAL_FAILURE(startHookServer());
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port) + "/v1"; }

    /// Runs the agent to its end, looking at the source's cards on the way (a card may go with the session).
    Seen runWatching(const std::string& source, std::vector<std::string> arguments,
                     const std::vector<std::string>& environment) {
        ChildProcess run(std::move(arguments), nestedRunEnvironment(environment), work(),
                         scratch.path() / "agent.txt");
        // Each change is looked at as the store makes it: on a busy machine one turn of the queue can carry a
        // card through its rest and away with its session's end. The store keeps its listeners, so what this
        // one fills outlives the run.
        auto seen = std::make_shared<Seen>();
        AppState* state = app.state.get();
        const auto lookAt = [state, seen, source](const std::string& key) {
            const auto found = state->cards().find(key);
            if (found == state->cards().end() || found->second.source != source)
                return;
            const auto& card = found->second;
            for (const ToolHistoryEntry& entry : card.toolHistory)
                if (entry.description && entry.description->find("made-by-agent") != std::string::npos)
                    seen->command = entry.description;
            if (seen->command &&
                (card.status == AgentActivity::finishedFlare || card.status == AgentActivity::idle))
                seen->rested = true;
        };
        // A hook event's change names the fields it touched, not its card: then every card is looked at.
        state->cardStore().onChange([state, lookAt](const CardChangeSet& changes) {
            if (changes.cards.empty()) {
                for (const auto& entry : state->cards())
                    lookAt(entry.first);
                return;
            }
            for (const std::string& key : changes.cards)
                lookAt(key);
        });
        const auto look = [&] {
            for (const auto& entry : state->cards())
                lookAt(entry.first);
            return run.exited() && seen->rested;
        };
        EXPECT_TRUE(pumpUntil(app.queue, look, 120s)) << readFile(scratch.path() / "agent.txt");
        EXPECT_EQ(run.waitFor(120s), 0) << readFile(scratch.path() / "agent.txt");
        return *seen;
    }

    fs::path configHome;
};

TEST_F(PluginAgentRealTest, AnOpenCodeTurnShowsItsCommandAndComesToRest) {
    std::string failure;
    const auto peer = npmPeer("opencode-1.19.5", "opencode-ai@1.19.5", "node_modules/.bin/opencode", failure);
    if (!peer)
        GTEST_SKIP() << "the real OpenCode cannot run here: " << failure;
    fs::create_directories(configHome / "opencode");
    writeFile(
        configHome / "opencode/opencode.json",
        R"({"provider":{"mock":{"npm":"@ai-sdk/openai-compatible","name":"Mock","options":{"baseURL":")" +
            baseURL() +
            R"(","apiKey":"dummy"},"models":{"mock-model":{"name":"Mock model"}}}},)"
            R"("model":"mock/mock-model","small_model":"mock/mock-model","autoupdate":false,"share":"disabled",)"
            R"("permission":{"bash":"allow"}})");
    ASSERT_TRUE(ConfigInstaller::setEnabled("opencode", true, app.settings));
    const Seen seen = runWatching(
        "opencode", {(*peer / "node_modules/.bin/opencode").string(), "run", "make a file"},
        {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + configHome.string(), "OPENCODE_DISABLE_MODELS_FETCH=1",
         "OPENCODE_DISABLE_AUTOUPDATE=1", "OPENCODE_DISABLE_DEFAULT_PLUGINS=1"});
    EXPECT_EQ(seen.command, "touch made-by-agent");
    EXPECT_TRUE(seen.rested);
}

TEST_F(PluginAgentRealTest, APiTurnShowsItsCommandAndComesToRest) {
    std::string failure;
    const auto peer =
        npmPeer("pi-0.73.1", "@mariozechner/pi-coding-agent@0.73.1", "node_modules/.bin/pi", failure);
    if (!peer)
        GTEST_SKIP() << "the real Pi cannot run here: " << failure;
    fs::create_directories(home / ".pi/agent");
    writeFile(home / ".pi/agent/models.json",
              R"({"providers":{"mock":{"baseUrl":")" + baseURL() +
                  R"(","api":"openai-completions","apiKey":"x","models":[{"id":"mock-model"}]}}})");
    ASSERT_TRUE(ConfigInstaller::setEnabled("pi", true, app.settings));
    const Seen seen = runWatching("pi",
                                  {(*peer / "node_modules/.bin/pi").string(), "--provider", "mock", "--model",
                                   "mock-model", "-p", "make a file"},
                                  {"HOME=" + home.string()});
    EXPECT_EQ(seen.command, "touch made-by-agent");
    EXPECT_TRUE(seen.rested);
    EXPECT_TRUE(fs::exists(work() / "made-by-agent")) << readFile(scratch.path() / "agent.txt");
}

} // namespace
} // namespace vidav::testing
