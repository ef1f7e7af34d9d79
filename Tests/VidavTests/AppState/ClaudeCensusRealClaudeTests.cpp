// The census end to end: a real interactive Claude Code (npm 2.1.348) in a tmux pane, under a temporary
// configuration folder whose ".claude.json" has onboarding done, the folder trusted and the key approved,
// against the loopback model stand-in and without hooks, is read by the real probe through a real AppState.
// Its session becomes a census-only card keyed as sha256sum gives, whose witness holds the pane's terminal;
// once the session is killed, the next due census sweeps the card.
#include "AppStateTestSupport.h"

#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "Tests/Common/TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <thread>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// What `command` prints, run by the shell.
std::string shellOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/// Polls `done` until it holds or `limit` passes; the real agent works at its own pace.
bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

TEST(ClaudeCensusRealClaude, AnInteractiveSessionInTmuxBecomesACardThatCanJumpAndGoesWhenItEnds) {
    std::string failure;
    const auto peer = npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348",
                              "node_modules/@anthropic-ai/claude-code/bin/claude.exe", failure);
    ASSERT_TRUE(peer) << failure;
    const std::string claude = (*peer / "node_modules/@anthropic-ai/claude-code/bin/claude.exe").string();
    ASSERT_EQ(::system("tmux -V >/dev/null 2>&1"), 0) << "tmux is needed";

    TemporaryDirectory folder{"vidav-census-real"};
    const fs::path home = folder.path() / "home";
    const fs::path profile = folder.path() / "cfg";
    const fs::path work = folder.path() / "work";
    for (const auto& made : {home, profile, work})
        fs::create_directories(made);
    const std::string key = "sk-ant-census-test";
    JSONValue config{
        {"hasCompletedOnboarding", true},
        {"lastOnboardingVersion", "2.1.348"},
        {"customApiKeyResponses",
         JSONValue{{"approved", JSONValue::array({key})}, {"rejected", JSONValue::array()}}},
        {"projects", JSONValue{{work.string(), JSONValue{{"hasTrustDialogAccepted", true},
                                                         {"hasCompletedProjectOnboarding", true}}}}}};
    writeFile(profile / ".claude.json", config.dump());

    const std::uint16_t port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    PeerProcess model({"/usr/bin/python3",
                       (fs::path(paths::ownFixtures) / "peers/mock_anthropic.py").string(),
                       std::to_string(port)},
                      {}, folder.path() / "model.txt");
    ASSERT_GT(model.pid(), 0);
    ASSERT_TRUE(within(30s, [&] { return acceptsConnections(port); }))
        << readFile(folder.path() / "model.txt");

    const std::string environment =
        "HOME=" + quoted(home.string()) + " CLAUDE_CONFIG_DIR=" + quoted(profile.string()) +
        " ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(port) + " ANTHROPIC_API_KEY=" + key +
        " DISABLE_TELEMETRY=1 DISABLE_AUTOUPDATER=1"
        " CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1";
    const std::string tmux = "tmux -S " + quoted((folder.path() / "tmux.sock").string()) + " -f /dev/null";
    const std::string session =
        "cd " + quoted(work.string()) + " && exec env " + environment + " " + quoted(claude);
    ASSERT_EQ(::system((tmux + " new-session -d -x 120 -y 40 " + quoted(session)).c_str()), 0);
    struct TmuxServer {
        std::string tmux;
        ~TmuxServer() { (void)::system((tmux + " kill-server >/dev/null 2>&1").c_str()); }
    } server{tmux};

    // Claude Code registers its session once it is up.
    std::int32_t pid = 0;
    ASSERT_TRUE(within(90s, [&] {
        if (!fs::exists(profile / "sessions"))
            return false;
        for (const auto& entry : fs::directory_iterator(profile / "sessions"))
            if (entry.path().extension() == ".json")
                pid = std::stoi(entry.path().stem().string());
        return pid > 0;
    })) << shellOutput(tmux + " capture-pane -p");

    AppStateFixture app;
    auto shared = std::make_shared<InMemorySettingsBackend>();
    shared->setValue("claude_config_dir", profile.string());
    SettingsStore::setDefaultsOverride(shared);
    struct Restore {
        ~Restore() { SettingsStore::setDefaultsOverride(nullptr); }
    } restore;
    auto probe = std::make_shared<SystemClaudeAgentListProbe>(SystemClaudeAgentListProbe::application());
    probe->executable = [claude] { return std::optional<std::string>(claude); };
    probe->environment["DISABLE_TELEMETRY"] = "1";
    probe->environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
    probe->environment["HOME"] = home.string();
    probe->timeout = 30;
    app.state->claudeCensus().setProbe(probe);
    app.state->claudeCensus().setActive(true);

    // Each census is due 120 s of census time after the last; the agent settles to idle on its own.
    const auto census = [&] {
        app.clock.advance(120s);
        app.state->claudeCensus().refreshIfDue();
        app.state->claudeCensus().waitForReads();
        app.queue.runPending();
    };
    const SessionSnapshot* card = nullptr;
    std::string cardKey;
    ASSERT_TRUE(within(60s,
                       [&] {
                           census();
                           for (const auto& [id, each] : app.state->cards())
                               if (each.claudeAgentListOnly &&
                                   each.claudeAgentListActivity == ClaudeAgentList::Activity::idle) {
                                   card = &each;
                                   cardKey = id;
                               }
                           return card != nullptr;
                       }))
        << "census: " << app.logLines.size() << " log lines";

    ASSERT_TRUE(card->providerSessionId);
    const std::string digest = shellOutput("printf '%s\\0%s' " + quoted(profile.string()) + " " +
                                           quoted("session:" + *card->providerSessionId) + " | sha256sum")
                                   .substr(0, 64);
    EXPECT_EQ(cardKey, "claude-list:" + digest);
    EXPECT_EQ(card->status, AgentActivity::idle);
    EXPECT_EQ(card->cwd, work.string());
    ASSERT_TRUE(card->claudeAgentListIdentity);
    EXPECT_EQ(card->claudeAgentListIdentity->pid, pid);
    ASSERT_TRUE(card->claudeAgentListTerminal) << "the pane's terminal";
    const std::string paneTTY = shellOutput(tmux + " display-message -p '#{pane_tty}'");
    EXPECT_EQ(card->claudeAgentListTerminal->tty + "\n", paneTTY);
    EXPECT_TRUE(card->claudeAgentListTerminal->tty.starts_with("/dev/pts/"));
    EXPECT_EQ(card->claudeAgentListTerminal->environment.count("TMUX_PANE"), 1u);
    EXPECT_TRUE(app.state->panel().canJumpFromNativeListCard(cardKey));
    EXPECT_EQ(app.state->panel().claudeAgentListAnswerHintKey(cardKey), std::nullopt);

    // The session is killed; the next due census no longer lists it and sweeps its card.
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(within(10s, [&] { return ::kill(pid, 0) != 0; }));
    ASSERT_TRUE(within(60s, [&] {
        census();
        return !app.state->cards().contains(cardKey);
    }));
}

} // namespace
} // namespace vidav::testing
