// How a card's SessionEnd ends it, on a real AppState fed through the real hook server: the thread of Codex's
// background daemon whose terminal Codex quit stays as a Done card (its last turn finished cleanly in a
// folder with no git repository), until the daemon shuts the thread down and its SessionEnd comes; that ends
// the card, and the log says so and why, as it says when the sweep ends one. In a repository whose work is
// committed the card stays done past that SessionEnd, with its terminal's label.
#include "AppStateTestSupport.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"

#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav::testing {
namespace {

/// A thread id as Codex makes them (a UUID of version 7).
const std::string thread = "019b3c1e-52a4-7d30-9f6e-2b8c4a1d7e05";

struct AppStateSessionEndLogTest : ::testing::Test {
    TemporaryDirectory folder{"vidav-session-end"};
    AppStateFixture app;
    std::unique_ptr<AppStateHookServer> hooks;

    void SetUp() override {
        ::unlink(SocketPath::path().c_str());
        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }
    void TearDown() override {
        hooks.reset();
        ::unlink(SocketPath::path().c_str());
    }

    /// One of the daemon thread's hooks as the bridge forwards it, through the socket, answered and landed.
    void send(const std::string& name, JSONValue extra = JSONValue::object()) {
        JSONValue payload{{"hook_event_name", name},
                          {"session_id", thread},
                          {"turn_id", "turn-1"},
                          {"cwd", folder.path().string()},
                          {"model", "gpt-5.5"},
                          {"_source", "codex"},
                          {"_codex_hook_host", "terminal"},
                          {"_codex_hook_daemon", true},
                          {"_ppid", static_cast<std::int64_t>(::getpid())}};
        for (const auto& [key, value] : extra.items())
            payload[key] = value;
        RawClient client(SocketPath::path());
        ASSERT_TRUE(client.connected());
        client.write(payload.dump());
        client.halfClose();
        ASSERT_TRUE(pumpUntil(app.queue, [&] { return client.readable(); })) << name;
        EXPECT_EQ(client.readToEnd(), "{}") << name;
        app.queue.runPending();
    }

    /// Lets the git probes started so far read the folder, and applies what they read.
    void settleGitProbes() {
        for (auto probes = std::exchange(app.heldGitProbes, {}); auto& probe : probes)
            probe();
        ASSERT_TRUE(
            pumpUntil(app.queue, [&] { return app.state->gitFacts().completedCwd(thread).has_value(); }));
    }

    std::size_t logged(const std::string& line) const {
        return static_cast<std::size_t>(std::ranges::count(app.logLines, line));
    }
};

TEST_F(AppStateSessionEndLogTest, ADaemonThreadsDoneCardEndsAtItsSessionEndAndTheLogSaysSo) {
    send("SessionStart", {{"source", "startup"}});
    send("UserPromptSubmit", {{"prompt", "tidy the notes"}});
    send("Stop", {{"last_assistant_message", "Tidied."}, {"stop_hook_active", false}});
    settleGitProbes();
    ASSERT_TRUE(app.state->cards().contains(thread));
    ASSERT_EQ(app.state->cards().at(thread).codexDaemonHosted, true);

    // The terminal Codex that showed the thread quits: the sweep ends its card as a terminal card whose
    // terminal went, and the clean finish in a folder with no repository keeps it as done.
    app.state->removeSession(thread, StatusRemovalReason::sessionDied);
    ASSERT_TRUE(app.state->cards().contains(thread));
    ASSERT_TRUE(app.state->cards().at(thread).exitSealed);

    // About a minute later the daemon shuts the thread down: its SessionEnd ends the Done card.
    app.clock.advance(std::chrono::seconds(59));
    send("SessionEnd", {{"reason", "other"}});
    EXPECT_FALSE(app.state->cards().contains(thread));
    EXPECT_EQ(logged("AppState: 🔚 SessionEnd ended, removed done daemon thread session=" + thread), 1U)
        << ::testing::PrintToString(app.logLines);
}

TEST_F(AppStateSessionEndLogTest,
       InARepositoryWithItsWorkCommittedTheDoneCardOutlastsItsSessionEndWithItsLabel) {
    // A repository whose work is committed, with no upstream to push to.
    const auto git = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-C", folder.path().string(), "-c", "user.name=Ann", "-c",
                                             "user.email=ann@example.invalid"});
        const CapturedRun run = runCaptured({"/usr/bin/git", arguments, environmentWith({})}, 30);
        ASSERT_EQ(run.status, 0) << run.standardError;
    };
    ASSERT_NO_FATAL_FAILURE(git({"init", "-q"}));
    writeFile(folder.path() / "notes.md", "tidied\n");
    ASSERT_NO_FATAL_FAILURE(git({"add", "notes.md"}));
    ASSERT_NO_FATAL_FAILURE(git({"commit", "-q", "-m", "Notes"}));
    send("SessionStart", {{"source", "startup"}});
    send("UserPromptSubmit", {{"prompt", "tidy the notes"}});
    send("Stop", {{"last_assistant_message", "Tidied."}, {"stop_hook_active", false}});
    settleGitProbes();
    ASSERT_TRUE(app.state->cards().at(thread).gitFacts.has_value());
    // The sweep names the terminal program of the Codex that shows the thread.
    app.state->cardStore().update({thread},
                                  [](const std::string&, SessionSnapshot& card) { card.termApp = "tmux"; });

    app.state->removeSession(thread, StatusRemovalReason::sessionDied);
    ASSERT_TRUE(app.state->cards().contains(thread));
    ASSERT_TRUE(app.state->cards().at(thread).exitSealed);

    // The daemon's SessionEnd leaves the card done: its git state still says the work is done.
    app.clock.advance(std::chrono::seconds(59));
    send("SessionEnd", {{"reason", "other"}});
    ASSERT_TRUE(app.state->cards().contains(thread));
    EXPECT_TRUE(app.state->cards().at(thread).exitSealed);
    EXPECT_EQ(app.state->cards().at(thread).termApp, "tmux") << "the card still says where it ran";
    EXPECT_EQ(logged("AppState: 🔚 SessionEnd ended, kept as done daemon thread session=" + thread), 1U)
        << ::testing::PrintToString(app.logLines);
}

TEST_F(AppStateSessionEndLogTest, ASessionEndOfALiveCardSaysItRemovedIt) {
    send("SessionStart", {{"source", "startup"}});
    send("UserPromptSubmit", {{"prompt", "tidy the notes"}});
    ASSERT_TRUE(app.state->cards().contains(thread));
    send("SessionEnd", {{"reason", "other"}});
    EXPECT_FALSE(app.state->cards().contains(thread));
    EXPECT_EQ(logged("AppState: 🔚 SessionEnd ended, removed daemon thread session=" + thread), 1U)
        << ::testing::PrintToString(app.logLines);
    // A SessionEnd for a card that is gone ends nothing, and says nothing.
    const std::size_t lines = app.logLines.size();
    send("SessionEnd", {{"reason", "other"}});
    EXPECT_EQ(std::ranges::count_if(
                  app.logLines.begin() + static_cast<std::ptrdiff_t>(lines), app.logLines.end(),
                  [](const std::string& line) { return line.find("SessionEnd") != std::string::npos; }),
              0);
}

} // namespace
} // namespace vidav::testing
