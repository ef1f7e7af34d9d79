// Codex as a user runs it in a terminal: the real interactive Codex 0.177.3 from npm in a pane of a private
// tmux server, its thread run by the background daemon it starts, against the loopback model stand-in whose
// shell command asks to leave the sandbox. Its hooks, trusted through Codex's own app-server as the trust
// prompt grants them, reach a real AppState through the real bridge and hook server; when the pane of a
// daemon thread's terminal Codex closes, the next cleanup pass ends its card, and not one before. The
// panel's answers to Codex's approvals are followed through the built application (CodexTUIEndToEndTests).
#include "AppStateTestSupport.h"

#include "CodexTurn.h"
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Vidav/Codex/CodexAppServerClient.h"
#include "Vidav/CodexTrust/CodexHookTrustDetector.h"
#include "Vidav/CodexTrust/CodexHookTrustGrant.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Discovery/CodexDaemonTerminal.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CodexTUIRealTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string failure;
        const auto peer =
            npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
        if (!peer)
            GTEST_SKIP() << "the real Codex cannot run here: " << failure;
        codex = *peer / "node_modules/.bin/codex";
        fs::create_directories(work());
        fs::create_directories(codexHome());
        const int port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        model = openAIStandIn(port, {"MOCK_ESCALATED=1", "MOCK_COMMAND=touch " + marker().string()},
                              scratch.path() / "model.log");
        ASSERT_TRUE(model) << readFile(scratch.path() / "model.log");
        writeFile(codexHome() / "config.toml", standInCodexConfig(port, work()));
        // Our bridge, where the installer puts it, on every event Codex has, the approval one with time for
        // the user to answer.
        fs::create_directories(fs::path(ConfigInstaller::bridgePath()).parent_path());
        fs::create_symlink(paths::bridge, ConfigInstaller::bridgePath());
        JSONValue events = JSONValue::object();
        for (const char* name :
             {"SessionStart", "UserPromptSubmit", "PreToolUse", "PermissionRequest", "PostToolUse", "Stop"}) {
            JSONValue bridge{
                {"type", "command"},
                {"command", ConfigInstaller::bridgeHookCommand("codex", ConfigInstaller::bridgeCommand())}};
            if (std::string_view(name) == "PermissionRequest")
                bridge["timeout"] = 120;
            events[name] = JSONValue::array({JSONValue{{"hooks", JSONValue::array({bridge})}}});
        }
        writeFile(codexHome() / "hooks.json", JSONValue{{"hooks", events}}.dump());
        // "Always Allow" writes into the Codex home the application finds.
        ::setenv("CODEX_HOME", codexHome().c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(trustOurHooks(*peer));
        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }
    /// Has Codex record its trust in our handlers: only trusted hooks run in the daemon's threads.
    void trustOurHooks(const fs::path& peer) {
        IoThread io;
        const auto client = CodexAppServerClient::make(
            (peer / "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex")
                .string(),
            CodexAppServerClient::appServerArguments(), io.context(), app.queue,
            environmentWith({{"CODEX_HOME", codexHome().string()}}));
        ASSERT_TRUE(client->start());
        std::optional<CodexTrustRPC::Result> handshake;
        client->initializeHandshake("Vidav", "1.0", 30.0,
                                    [&](CodexTrustRPC::Result result) { handshake = std::move(result); });
        ASSERT_TRUE(pumpUntil(
            app.queue, [&] { return handshake.has_value(); }, 30s));
        ASSERT_TRUE(*handshake) << handshake->error().message;
        std::optional<CodexHookTrustGrantOutcome> outcome;
        CodexHookTrustGrant::run(client, CodexHookTrustDetector::detect(codexHome().string(), false),
                                 [&](CodexHookTrustGrantOutcome result) { outcome = std::move(result); });
        ASSERT_TRUE(pumpUntil(
            app.queue, [&] { return outcome.has_value(); }, 30s));
        ASSERT_EQ(outcome->kind, CodexHookTrustGrantOutcome::Kind::granted);
        client->stop();
    }
    void TearDown() override {
        // The daemon outlives the panes that started it: it and its helper run from Codex's home.
        const ProcessTableReader table = ProcessTableReader::system();
        for (const std::int32_t pid : table.allPids())
            if (const auto path = table.executablePath(pid); path && path->starts_with(codexHome().string()))
                ::kill(pid, SIGTERM);
        hooks.reset();
    }

    fs::path work() const { return scratch.path() / "work"; }
    fs::path codexHome() const { return scratch.path() / "codex-home"; }
    fs::path marker() const { return work() / "ran-after-approval"; }

    /// Starts Codex in `pane`.
    void startCodex(const std::string& pane) {
        const std::string command =
            "env CODEX_HOME='" + codexHome().string() + "' MOCK_API_KEY=dummy '" + codex.string() + "'";
        ASSERT_TRUE(tmux.run({"respawn-pane", "-k", "-t", pane, "-c", work().string(), command}));
    }
    std::string screen(const std::string& pane) const {
        return tmux.run({"capture-pane", "-p", "-t", pane}).value_or("");
    }
    /// Types `prompt` into the Codex of `pane` and submits it once Codex shows it: keys that arrive together
    /// are one paste to Codex, whose Return would only break the line. Submitted again until `landed`.
    bool submit(const std::string& pane, const std::string& prompt, const std::function<bool()>& landed) {
        if (!pumpUntil(
                app.queue, [&] { return screen(pane).find("Ask Codex") != std::string::npos; }, 60s))
            return false;
        (void)tmux.run({"send-keys", "-t", pane, "-l", prompt});
        if (!pumpUntil(
                app.queue, [&] { return screen(pane).find(prompt) != std::string::npos; }, 20s))
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            (void)tmux.run({"send-keys", "-t", pane, "Enter"});
            if (pumpUntil(app.queue, landed, 4s))
                return true;
        }
        return false;
    }
    /// The key of the card of the Codex thread whose prompt was `prompt`.
    std::optional<std::string> keyOf(const std::string& prompt) const {
        for (const auto& [key, card] : app.state->cards())
            if (card.source == "codex" && card.lastUserPrompt == prompt)
                return key;
        return std::nullopt;
    }
    const SessionSnapshot* cardOf(const std::string& prompt) const {
        const auto key = keyOf(prompt);
        return key ? &app.state->cards().at(*key) : nullptr;
    }
    /// The ask the panel shows for the thread of `prompt`, once there.
    std::optional<std::string> askOf(const std::string& prompt) {
        const auto key = keyOf(prompt);
        if (!key)
            return std::nullopt;
        const std::string thread = app.state->cards().at(*key).displaySessionId(*key);
        for (const auto& request : app.state->permissionQueue())
            if (request.event().sessionId == thread)
                return request.promptId();
        return std::nullopt;
    }
    /// The turn of `prompt` ended: Codex's Stop hook reached its card.
    bool turnEnded(const std::string& prompt) const {
        const auto* card = cardOf(prompt);
        return card && (card->status == AgentActivity::finishedFlare || card->status == AgentActivity::idle);
    }
    AppStateFixture app;
    std::unique_ptr<AppStateHookServer> hooks;
    PrivateTmux tmux;
    TemporaryDirectory scratch{"vidav-codex-tui"};
    ScopedVariable codexHomeVariable{"CODEX_HOME"};
    fs::path codex;
    std::unique_ptr<PeerProcess> model;
};

TEST_F(CodexTUIRealTest, ADaemonThreadsCardEndsAtTheFirstPassAfterItsPaneCloses) {
    startCodex("work:1.1");
    ASSERT_TRUE(submit("work:1.1", "kept", [&] { return askOf("kept").has_value(); })) << screen("work:1.1");
    app.state->approvePermission(false, *askOf("kept"));
    ASSERT_TRUE(pumpUntil(
        app.queue, [&] { return turnEnded("kept"); }, 60s))
        << screen("work:1.1");
    const auto key = keyOf("kept");
    ASSERT_TRUE(key);
    const SessionSnapshot& card = app.state->cards().at(*key);
    ASSERT_EQ(card.codexDaemonHosted, true);
    const auto terminal = CodexDaemonTerminal::findThreadTerminalProcess(
        ProcessTable::reader(), card.displaySessionId(*key), card.cwd.value_or(""),
        CodexDaemonTerminal::systemFacts());
    ASSERT_TRUE(terminal.pid) << "the pane's Codex is the thread's terminal";

    // While the pane is open, passes keep the card.
    app.state->cleanupIdleSessions();
    app.state->cleanupIdleSessions();
    ASSERT_TRUE(app.state->cards().contains(*key));

    ASSERT_TRUE(tmux.run({"kill-pane", "-t", "work:1.1"}));
    ASSERT_TRUE(pumpUntil(
        app.queue, [&] { return ::kill(*terminal.pid, 0) != 0; }, 20s));
    app.state->cleanupIdleSessions();
    // Ended as a terminal card whose terminal went: with no git probe of its folder finished here it earns
    // no done seal, so it goes (the running application keeps it as done, CodexTUIEndToEndTests).
    EXPECT_FALSE(app.state->cards().contains(*key)) << "the daemon still runs, but no terminal shows it";
}

} // namespace
} // namespace vidav::testing
