// The real `codex exec` (npm @openai/codex) against the loopback Responses API stand-in, launched by a Codex
// session in a terminal, its hooks through the real bridge and the real hook server into a real AppState:
// its events land on the launcher's card, nowhere, or on a card of its own, as "pluginSessionMode" says.
#include "AppStateTestSupport.h"
#include "Vidav/Codex/CodexExecChildChannel.h"

#include "ChildProcess.h"
#include "CodexTurn.h"
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRealLauncher = "0199a0b0-1111-7222-8333-444455556666";

// The launcher: a program named "codex" whose arguments carry no exec subcommand (or name the managed
// daemon), running the real `codex exec` with the launcher's thread in CODEX_THREAD_ID, as Codex gives its
// tool shells.
const char* const realLauncherScript = R"(#!/bin/sh
CODEX_THREAD_ID="$LAUNCHER_THREAD" "$REAL_CODEX" exec --dangerously-bypass-hook-trust --skip-git-repo-check \
  "run it" </dev/null
status=$?
exit $status
)";

// A shell standing in for Claude session S-claude: its tool shells carry the session's stamp.
const char* const claudeSessionScript = R"(#!/bin/sh
CLAUDE_CODE_CHILD_SESSION=1 CLAUDE_CODE_SESSION_ID=S-claude CLAUDE_PID=$$ "$REAL_CODEX" exec \
  --dangerously-bypass-hook-trust --skip-git-repo-check "run it" </dev/null
status=$?
exit $status
)";

struct CodexExecRealTest : ::testing::Test {
    AppStateFixture app;
    std::unique_ptr<AppStateHookServer> hooks;
    TemporaryDirectory scratch{"vidav-codex-exec"};
    std::optional<fs::path> codex;
    std::unique_ptr<PeerProcess> model;
    fs::path release;

    void SetUp() override {
        std::string failure;
        const auto peer =
            npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
        ASSERT_TRUE(peer) << failure;
        codex = *peer / "node_modules/.bin/codex";

        // The model runs one shell command, which waits until the test lets it go: the child lives while the
        // test looks.
        release = scratch.path() / "release";
        ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
        const int port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        model = openAIStandIn(port, {"MOCK_COMMAND=cat " + release.string()}, scratch.path() / "model.log");
        ASSERT_TRUE(model) << readFile(scratch.path() / "model.log");

        const fs::path codexHome = scratch.path() / "codex-home";
        fs::create_directories(codexHome);
        writeFile(codexHome / "config.toml",
                  "model = \"gpt-5-mock\"\nmodel_provider = \"mock\"\n"
                  "approval_policy = \"never\"\n\n[features]\nhooks = true\n\n"
                  "[model_providers.mock]\nname = \"mock\"\n"
                  "base_url = \"http://127.0.0.1:" +
                      std::to_string(port) + "/v1\"\nwire_api = \"responses\"\nenv_key = \"MOCK_API_KEY\"\n");
        JSONValue events = JSONValue::object();
        const JSONValue bridge{{"type", "command"},
                               {"command", std::string(paths::bridge) + " --source codex"}};
        for (const char* name : {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse", "Stop"})
            events[name] = JSONValue::array({JSONValue{{"hooks", JSONValue::array({bridge})}}});
        writeFile(codexHome / "hooks.json", JSONValue{{"hooks", events}}.dump());

        fs::create_directories(scratch.path() / "bin");
        writeFile(scratch.path() / "bin/codex", realLauncherScript);
        fs::permissions(scratch.path() / "bin/codex", fs::perms::owner_all);
        writeFile(scratch.path() / "bin/claude-session", claudeSessionScript);
        fs::create_directories(scratch.path() / "work");

        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }
    void TearDown() override {
        if (releaseFd >= 0)
            ::close(releaseFd);
        hooks.reset();
    }

    SessionSnapshot& launcherCard(bool daemon) {
        SessionSnapshot& card = app.addCard(kRealLauncher, AgentActivity::working);
        card.source = "codex";
        card.codexTerminalHook = true;
        card.codexDaemonHosted = daemon;
        card.cwd = (scratch.path() / "work").string();
        return card;
    }
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& launcherArguments,
                                         const std::string& script = "codex") {
        std::vector<std::string> argv{"/bin/sh", (scratch.path() / "bin" / script).string()};
        argv.insert(argv.end(), launcherArguments.begin(), launcherArguments.end());
        return std::make_unique<ChildProcess>(
            argv,
            nestedRunEnvironment(
                {"HOME=" + scratch.path().string(), "CODEX_HOME=" + (scratch.path() / "codex-home").string(),
                 "MOCK_API_KEY=dummy", "LAUNCHER_THREAD=" + kRealLauncher, "REAL_CODEX=" + codex->string()}),
            scratch.path() / "work", scratch.path() / "codex.log");
    }
    /// Pumps the queue until `done`, failing with Codex's output when the child ended first.
    bool pumpWhileRunning(ChildProcess& run, const std::function<bool()>& done) {
        return pumpUntil(app.queue, [&] { return done() || run.exited(); }) && done();
    }
    /// The child's tool has started (it holds the FIFO open): the events before it have been sent.
    bool toolRuns(ChildProcess& run) {
        return pumpWhileRunning(run, [&] {
            if (releaseFd < 0)
                releaseFd = ::open(release.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return releaseFd >= 0;
        });
    }
    void letItFinish(ChildProcess& run) {
        if (releaseFd >= 0)
            ::close(releaseFd);
        releaseFd = -1;
        EXPECT_TRUE(pumpUntil(app.queue, [&] { return run.exited(); }))
            << readFile(scratch.path() / "codex.log");
    }
    const CodexExecFold* fold() const {
        const auto& folds = app.state->codexExecChildren().memos().foldedThreads;
        return folds.empty() ? nullptr : &folds.begin()->second;
    }
    int releaseFd = -1;
};

TEST_F(CodexExecRealTest, MergeLandsTheChildsEventsOnTheTerminalLauncherAsACodexExecRow) {
    launcherCard(false);
    auto run = launch({});
    ASSERT_TRUE(toolRuns(*run)) << readFile(scratch.path() / "codex.log");
    const auto rowLanded = [&] {
        const auto& rows = app.state->cards().at(kRealLauncher).subagents;
        return std::ranges::any_of(rows, [](const auto& row) {
            return row.second.agentType == "codex exec" && row.second.currentTool == "Bash";
        });
    };
    ASSERT_TRUE(pumpWhileRunning(*run, rowLanded)) << readFile(scratch.path() / "codex.log");

    EXPECT_EQ(app.state->cards().size(), 1u) << "no card of its own";
    ASSERT_TRUE(fold());
    EXPECT_EQ(fold()->parentKey, kRealLauncher);
    EXPECT_FALSE(fold()->ephemeral) << "Codex named its rollout";
    const auto arguments = ProcessInfo::arguments(fold()->child.pid);
    ASSERT_TRUE(arguments);
    EXPECT_TRUE(CodexArgv::isExec(*arguments)) << "the native exec run is the child";
    const std::string child = app.state->codexExecChildren().memos().foldedThreads.begin()->first;
    EXPECT_TRUE(app.state->cards().at(kRealLauncher).subagents.contains(child));
    EXPECT_EQ(app.state->cards().at(kRealLauncher).transcriptPath, std::nullopt)
        << "never the child's rollout";
    const auto memo = app.state->codexExecChildren().memos().launchers.at(fold()->child.pid);
    EXPECT_EQ(memo.threads, std::vector<std::string>{kRealLauncher});
    EXPECT_EQ(memo.hostIsDaemon, false);
    letItFinish(*run);
}

TEST_F(CodexExecRealTest, AManagedDaemonLauncherFoldsOnlyOntoACardItsDaemonHostsAndHideShowsNothing) {
    app.settings.setValue("pluginSessionMode", "hide");
    launcherCard(true);
    auto run = launch({"app-server", "--managed-daemon"});
    ASSERT_TRUE(toolRuns(*run)) << readFile(scratch.path() / "codex.log");
    ASSERT_TRUE(pumpWhileRunning(*run, [&] { return fold() != nullptr; }))
        << readFile(scratch.path() / "codex.log");
    EXPECT_EQ(fold()->parentKey, kRealLauncher);
    EXPECT_EQ(app.state->codexExecChildren().memos().launchers.at(fold()->child.pid).hostIsDaemon, true);
    EXPECT_EQ(app.state->cards().size(), 1u);
    EXPECT_TRUE(app.state->cards().at(kRealLauncher).subagents.empty()) << "hidden";
    letItFinish(*run);
}

TEST_F(CodexExecRealTest, AChildOfAClaudeSessionLandsOnThatSessionsCard) {
    auto run = launch({}, "claude-session");
    SessionSnapshot& claude = app.addCard("S-claude", AgentActivity::working);
    claude.source = "claude";
    claude.cliPid = run->pid();
    claude.cliStartTime = ProcessInfo::startTime(run->pid());
    ASSERT_TRUE(toolRuns(*run)) << readFile(scratch.path() / "codex.log");
    const auto rowLanded = [&] {
        return std::ranges::any_of(app.state->cards().at("S-claude").subagents,
                                   [](const auto& row) { return row.second.agentType == "codex exec"; });
    };
    ASSERT_TRUE(pumpWhileRunning(*run, rowLanded)) << readFile(scratch.path() / "codex.log");
    EXPECT_EQ(app.state->cards().size(), 1u);
    ASSERT_TRUE(fold());
    EXPECT_EQ(fold()->parentKey, "S-claude");
    EXPECT_TRUE(app.state->codexExecChildren().memos().launchers.empty())
        << "no Codex launcher was looked for";
    letItFinish(*run);
}

TEST_F(CodexExecRealTest, SeparateLeavesTheChildACardOfItsOwn) {
    app.settings.setValue("pluginSessionMode", "separate");
    launcherCard(false);
    auto run = launch({});
    ASSERT_TRUE(toolRuns(*run)) << readFile(scratch.path() / "codex.log");
    const auto ownCard = [&] {
        return std::ranges::any_of(app.state->cards(), [](const auto& entry) {
            return entry.first != kRealLauncher && entry.second.source == "codex" &&
                   entry.second.currentTool == "Bash";
        });
    };
    ASSERT_TRUE(pumpWhileRunning(*run, ownCard)) << readFile(scratch.path() / "codex.log");
    EXPECT_EQ(fold(), nullptr);
    EXPECT_TRUE(app.state->cards().at(kRealLauncher).subagents.empty());
    letItFinish(*run);
}

} // namespace
} // namespace vidav::testing
