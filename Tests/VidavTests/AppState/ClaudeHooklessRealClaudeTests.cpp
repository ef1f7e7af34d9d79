// Claude Code as a user runs it once its hooks are taken out on the Agents page: the real Claude Code from
// npm (2.1.348) in a pane of a private tmux server, against the loopback model stand-in, with nothing of ours
// in its settings. The session is found by the application's own discovery over the real process table,
// alone or after the census has listed it first: one card shows the prompt and the reply within seconds, a
// second turn reaches the card through the real transcript tailer alone, and a jump from the card selects its
// pane.
#include "AppStateTestSupport.h"

#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "Tests/VidavTests/Installer/InstallerHome.h"
#include "Tests/VidavTests/Jump/FakeWorkspace.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Vidav/Discovery/SessionDiscovery.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/Jump/DesktopTerminalRoutes.h"
#include "Vidav/Jump/SocketHerdrJumpStrategy.h"
#include "Vidav/Jump/TerminalRouteChoice.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "Vidav/SettingsUI/AgentsPage.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"
#include "Vidav/Transcripts/TranscriptFeed.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"
#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const hooklessClaudeRelease = "node_modules/@anthropic-ai/claude-code/bin/claude.exe";

/// Polls `done` until it holds or `limit` passes: the real agent and tmux work at their own pace.
bool hooklessWithin(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string singleQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class ClaudeHooklessRealClaude : public InstallerHome {
protected:
    void TearDown() override {
        page.reset();
        installer.waitUntilIdle();
        walkQueue.waitUntilIdle();
        pageQueue.runPending();
        InstallerHome::TearDown();
    }
    void settlePage() {
        for (int round = 0; round < 20; ++round) {
            installer.waitUntilIdle();
            walkQueue.waitUntilIdle();
            if (pageQueue.runPending() == 0 && round > 2)
                return;
        }
    }
    CLIStatusRow* claudeRow() const {
        for (const auto& row : page->rows())
            if (row->inputs().source == "claude")
                return row.get();
        return nullptr;
    }
    bool settingsHoldOurHooks() const {
        return fs::exists(path(".claude/settings.json")) &&
               readFile(path(".claude/settings.json")).find(".vidav/") != std::string::npos;
    }

    ManualMainQueue pageQueue;
    InstallerQueue installer{pageQueue, *store};
    SerialQueue walkQueue{"hookless-walk"};
    CLIStatusWalk walk{pageQueue, [this](std::function<void()> work) { walkQueue.async(std::move(work)); }};
    AgentHookMutation mutation;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    std::unique_ptr<AgentsPage> page;
};

TEST_F(ClaudeHooklessRealClaude, ASessionWithoutHooksShowsItsPromptAndReplyAndJumpsToItsPane) {
    std::string failure;
    const auto peer =
        npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348", hooklessClaudeRelease, failure);
    ASSERT_TRUE(peer) << failure;
    const std::string claude = (*peer / hooklessClaudeRelease).string();
    ASSERT_EQ(::system("tmux -V >/dev/null 2>&1"), 0) << "tmux is needed";

    // The hooks as the first launch writes them, then taken out with the Claude row's "Remove Hooks".
    makeFolder(".claude");
    installNewClaude();
    page = std::make_unique<AgentsPage>(AgentsPage::Services{l10n, *store, mutation, installer, walk,
                                                             AgentsPage::CodexAnswers{}, nullptr, nullptr,
                                                             [] { return false; }, nullptr});
    settlePage();
    ASSERT_NE(claudeRow(), nullptr);
    claudeRow()->changeClaudeHooks(true);
    settlePage();
    ASSERT_TRUE(settingsHoldOurHooks()) << "the hooks were installed first";
    ASSERT_TRUE(claudeRow()->canRemoveHooks());
    claudeRow()->changeClaudeHooks(false);
    settlePage();
    ASSERT_FALSE(settingsHoldOurHooks()) << readFile(path(".claude/settings.json"));
    EXPECT_EQ(mutation.failure("claude"), std::nullopt);

    // A user who has run Claude Code before: onboarding done, the folder trusted, the key approved.
    const fs::path work = path("work/app");
    fs::create_directories(work);
    const std::string key = "sk-ant-hookless-test";
    write(".claude.json",
          JSONValue{{"hasCompletedOnboarding", true},
                    {"lastOnboardingVersion", "2.1.348"},
                    {"customApiKeyResponses",
                     JSONValue{{"approved", JSONValue::array({key})}, {"rejected", JSONValue::array()}}},
                    {"projects", JSONValue{{fs::canonical(work).string(),
                                            JSONValue{{"hasTrustDialogAccepted", true},
                                                      {"hasCompletedProjectOnboarding", true}}}}}}
              .dump());

    const std::uint16_t port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    PeerProcess model({"/usr/bin/python3",
                       (fs::path(paths::ownFixtures) / "peers/mock_anthropic.py").string(),
                       std::to_string(port)},
                      {}, path("model.log"));
    ASSERT_TRUE(hooklessWithin(30s, [&] { return acceptsConnections(port); })) << readFile(path("model.log"));

    // Claude Code in the second window's second pane; the first window's first pane is the one in front.
    PrivateTmux tmux;
    const std::string pane = tmux.shown("#{pane_id}", {"-t", "work:1.1"});
    ASSERT_FALSE(pane.empty());
    const std::string session =
        "cd " + singleQuoted(work.string()) + " && exec env HOME=" + singleQuoted(home.path().string()) +
        " ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(port) + " ANTHROPIC_API_KEY=" + key +
        " DISABLE_TELEMETRY=1 DISABLE_AUTOUPDATER=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 " +
        singleQuoted(claude) + " --allowedTools Bash";
    ASSERT_TRUE(tmux.run({"respawn-pane", "-k", "-t", pane, session}));
    const auto screen = [&] { return tmux.run({"capture-pane", "-p", "-t", pane}).value_or(""); };
    ASSERT_TRUE(hooklessWithin(90s, [&] {
        if (!fs::exists(path(".claude/sessions")))
            return false;
        for (const auto& entry : fs::directory_iterator(path(".claude/sessions")))
            if (entry.path().extension() == ".json")
                return true;
        return false;
    })) << screen();
    ASSERT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-t", "work"}), "0.0");

    // The prompt is typed until the input shows it, then sent.
    const std::string prompt = "please run the check";
    ASSERT_TRUE(hooklessWithin(60s, [&] {
        if (screen().find(prompt) != std::string::npos)
            return true;
        (void)tmux.run({"send-keys", "-t", pane, "-l", prompt});
        return hooklessWithin(3s, [&] { return screen().find(prompt) != std::string::npos; });
    })) << screen();
    ASSERT_TRUE(tmux.run({"send-keys", "-t", pane, "Enter"}));

    // The reply as Claude Code writes it into the transcript.
    fs::path transcript;
    ASSERT_TRUE(hooklessWithin(120s, [&] {
        const fs::path projects = path(".claude/projects");
        if (!fs::exists(projects))
            return false;
        for (const auto& entry : fs::recursive_directory_iterator(projects))
            if (entry.path().extension() == ".jsonl" &&
                readFile(entry.path()).find("Done: the command ran.") != std::string::npos) {
                transcript = entry.path();
                return true;
            }
        return false;
    })) << screen();

    // The application: its discovery over the real process table and its transcript tailer, no hook server.
    // Once with discovery alone, once with the census reading the agents' list first, as a launch does.
    const std::string sessionId = transcript.stem().string();
    std::string latestPrompt = prompt;
    for (const bool censusFirst : {false, true}) {
        SCOPED_TRACE(censusFirst ? "the census first" : "discovery alone");
        IoThread io;
        auto files = InotifyWatcher::create(io.context());
        ASSERT_TRUE(files.has_value());
        auto discovery =
            std::make_shared<SessionDiscovery>(DiscoveryScanSetup{DiscoveryScanSetup::standardFinders()});
        AppStateFixture app([&](AppStateServices& services) {
            services.discovery = discovery;
            services.transcripts = std::make_shared<TranscriptFeed>(*files, VidavClock::system());
        });
        if (censusFirst) {
            auto probe =
                std::make_shared<SystemClaudeAgentListProbe>(SystemClaudeAgentListProbe::application());
            probe->executable = [claude] { return std::optional<std::string>(claude); };
            probe->environment["DISABLE_TELEMETRY"] = "1";
            probe->environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
            probe->environment["HOME"] = home.path().string();
            probe->timeout = 30;
            app.state->claudeCensus().setProbe(probe);
            app.state->claudeCensus().setActive(true);
            app.state->claudeCensus().refreshIfDue();
            app.state->claudeCensus().waitForReads();
            app.queue.runPending();
        }

        // The one card that stands for the session, whichever door made it.
        std::string cardKey;
        const auto shown = [&]() -> const SessionSnapshot* {
            discovery->requestDiscoveryScan();
            discovery->waitForScanQueue();
            app.queue.runPending();
            std::vector<std::string> keys;
            for (const auto& [key, each] : app.state->cards())
                if (key == sessionId || each.providerSessionId == sessionId)
                    keys.push_back(key);
            if (keys.size() != 1)
                return nullptr;
            cardKey = keys.front();
            const SessionSnapshot& card = app.state->cards().at(cardKey);
            const bool both = card.lastUserPrompt &&
                              card.lastUserPrompt->find(latestPrompt) != std::string::npos &&
                              card.lastAssistantMessage &&
                              card.lastAssistantMessage->find("Done: the command ran.") != std::string::npos;
            return both ? &card : nullptr;
        };
        ASSERT_TRUE(hooklessWithin(10s, [&] { return shown() != nullptr; })) << [&] {
            std::string keys;
            for (const auto& [key, each] : app.state->cards())
                keys += key + " (" + each.providerSessionId.value_or("-") + ") ";
            return keys;
        }();
        const SessionSnapshot card = *shown();
        EXPECT_EQ(card.source, "claude");
        EXPECT_EQ(card.cwd, fs::canonical(work).string());
        EXPECT_EQ(card.transcriptPath, transcript.string());
        EXPECT_TRUE(card.model.has_value());

        if (!censusFirst) {
            ASSERT_TRUE(card.tmuxPane.has_value()) << "the terminal its process inherited";
            EXPECT_EQ(*card.tmuxPane, pane);
            // A second turn reaches the card through the tailer alone: no scan runs meanwhile.
            const std::string again = "and once more please";
            ASSERT_TRUE(hooklessWithin(60s, [&] {
                if (screen().find(again) != std::string::npos)
                    return true;
                (void)tmux.run({"send-keys", "-t", pane, "-l", again});
                return hooklessWithin(3s, [&] { return screen().find(again) != std::string::npos; });
            })) << screen();
            ASSERT_TRUE(tmux.run({"send-keys", "-t", pane, "Enter"}));
            // The same reply twice is one line on the card; the new prompt shows the turn was followed.
            const auto followed = [&] {
                app.queue.runPending();
                const SessionSnapshot& now = app.state->cards().at(cardKey);
                return now.lastUserPrompt && now.lastUserPrompt->find(again) != std::string::npos &&
                       std::ranges::any_of(now.recentMessages, [&](const ChatMessage& row) {
                           return row.isUser && row.text.find(again) != std::string::npos;
                       });
            };
            ASSERT_TRUE(hooklessWithin(60s, followed)) << screen();
            latestPrompt = again;
        }

        // The jump from the card, through the real routes: its pane comes to the front of its server.
        ASSERT_TRUE(tmux.run({"select-window", "-t", "work:0"}));
        ASSERT_TRUE(tmux.run({"select-pane", "-t", "work:0.0"}));
        ASSERT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-t", "work"}), "0.0");
        FakeWorkspace workspace;
        DesktopTerminalRoutes routes(
            workspace, ToolSearch{}, [](std::function<void()> block) { block(); }, "/nonexistent");
        SocketHerdrJumpStrategy herdr(
            {.ambient = [] { return Environment{}; }, .home = [] { return std::string("/nonexistent"); }});
        const SessionSnapshot jumped = app.state->cards().at(cardKey);
        const JumpOutcome outcome = TerminalActivator::activate(jumped, cardKey, {}, std::nullopt, {}, routes,
                                                                herdr, RouteChoiceDesktop::system(workspace));
        EXPECT_TRUE(std::holds_alternative<JumpOutcome::Succeeded>(outcome.value));
        EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-t", "work"}), "1.1");
        EXPECT_EQ(tmux.shown("#{pane_id}", {"-t", "work"}), pane);
    }
}

} // namespace
} // namespace vidav::testing
