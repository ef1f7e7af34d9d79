// The Codex app-server watcher in the real AppState: a fake presence of the desktop app, whose bundle holds a
// scripted app-server, real child processes, and the manual main queue.
#include "AppStateTestSupport.h"

#include "MainQueuePolling.h"
#include "TestSupport.h"
#include "Vidav/Codex/CodexAppServerExecutable.h"
#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The bundle's app-server: logs each line it reads beside itself, answers every request (but "initialize"
/// while a file "hold-initialize" lies beside it), and ends on the notification "exit".
constexpr const char* bundledAppServer = R"(#!/usr/bin/python3 -u
import json, os, sys
here = os.path.dirname(os.path.abspath(sys.argv[0]))
log = open(os.path.join(here, "read.log"), "a")
for line in sys.stdin:
    log.write(line); log.flush()
    message = json.loads(line)
    method = message.get("method")
    if method == "exit":
        sys.exit(3)
    if "id" in message and not (method == "initialize" and os.path.exists(os.path.join(here, "hold-initialize"))):
        print(json.dumps({"id": message["id"], "result": {}}), flush=True)
)";

struct FakeCodexPresence : CodexAppPresence {
    std::vector<fs::path> bundles;
    std::function<void()> launched;
    std::function<void()> terminated;
    int observeCalls = 0;
    int stopCalls = 0;
    std::vector<fs::path> runningBundles() override { return bundles; }
    void observe(std::function<void()> onLaunch, std::function<void()> onTerminate) override {
        ++observeCalls;
        launched = std::move(onLaunch);
        terminated = std::move(onTerminate);
    }
    void stopObserving() override {
        ++stopCalls;
        launched = nullptr;
        terminated = nullptr;
    }
};

class AppStateCodexAppServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources = scratch.path() / "Codex.app/Contents/Resources";
        fs::create_directories(resources);
        testing::writeFile(resources / "codex", bundledAppServer);
        fs::permissions(resources / "codex", fs::perms::owner_all);
        presence->bundles = {scratch.path() / "Codex.app"};
        host->presence = presence;
        host->clientVersion = "9.8.7";
        host->makeClient = [this](const fs::path& executable) {
            ++clientsMade;
            return CodexAppServerClient::make(executable.string(), CodexAppServerClient::appServerArguments(),
                                              io.context(), fixture.queue, environmentWith({}));
        };
    }
    void TearDown() override {
        fixture.state.reset();
        // The I/O thread posts to the fixture's main queue: it stops before the queue goes.
        io.stop();
    }

    AppState& state() { return *fixture.state; }
    std::string readLog() const {
        return fs::exists(resources / "read.log") ? testing::readFile(resources / "read.log") : std::string();
    }
    template <typename Condition> bool runUntil(Condition condition) {
        return testing::runQueueUntil(fixture.queue, condition, 10s);
    }
    void enableCodex(bool on) {
        fixture.settings.setValue("cli_enabled_codex", on);
        fixture.queue.runPending();
    }
    bool connected() {
        const auto& calls = host->trust->calls();
        return std::ranges::find(calls, std::string("clientDidConnect")) != calls.end();
    }
    SessionSnapshot& addCodexCard(const std::string& id) {
        auto& card = fixture.addCard(id);
        card.source = "codex";
        return card;
    }
    bool removed(const std::string& id) const {
        const auto& calls = fixture.processes->calls;
        return std::ranges::find(calls, "stop " + id) != calls.end();
    }

    testing::TemporaryDirectory scratch{"vidav-codex-watcher"};
    fs::path resources;
    IoThread io;
    std::shared_ptr<FakeCodexPresence> presence = std::make_shared<FakeCodexPresence>();
    std::shared_ptr<CodexAppServerHost> host = std::make_shared<CodexAppServerHost>();
    int clientsMade = 0;
    testing::AppStateFixture fixture{[this](AppStateServices& services) { services.codexAppServer = host; }};
};

TEST_F(AppStateCodexAppServerTest, FollowsTheSwitchShakesHandsPollsAndDisarmsInOrder) {
    state().startCodexAppServerWatcher();
    EXPECT_EQ(clientsMade, 0);
    EXPECT_EQ(presence->observeCalls, 0);
    EXPECT_TRUE(host->trust->calls().empty());

    // Switched on while the desktop app runs: one child, the handshake, then the inventory timer.
    enableCodex(true);
    ASSERT_EQ(clientsMade, 1);
    ASSERT_TRUE(state().codexAppServerClient());
    const int pid = state().codexAppServerClient()->pid();
    EXPECT_TRUE(CodexAppServerChildren::contains(pid));
    ASSERT_TRUE(runUntil([&] { return connected() && readLog().find("initialized") != std::string::npos; }));
    EXPECT_EQ(readLog(),
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":"
              "null,\"clientInfo\":{\"name\":\"Vidav\",\"version\":\"9.8.7\"}}}\n"
              "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\"}\n");
    EXPECT_TRUE(state().codexAppServerPollRunning());
    EXPECT_EQ(state().codexInventoryPollCount(), 1U);
    fixture.queue.advance(AppState::codexAppServerPollInterval);
    EXPECT_EQ(state().codexInventoryPollCount(), 2U);
    EXPECT_EQ(host->trust->client(), state().codexAppServerClient());

    // A second launch notice, and a reconcile while on, start nothing.
    presence->launched();
    enableCodex(true);
    fixture.queue.runPending();
    EXPECT_EQ(clientsMade, 1);
    EXPECT_EQ(presence->observeCalls, 1);

    addCodexCard("codexapp:t1");
    addCodexCard("codexapp:local").codexTerminalHook = true;
    enableCodex(false);
    EXPECT_FALSE(state().codexAppServerClient());
    EXPECT_FALSE(state().codexAppServerPollRunning());
    EXPECT_EQ(presence->stopCalls, 1);
    EXPECT_FALSE(host->trust->armed);
    EXPECT_EQ(host->trust->calls(), (std::vector<std::string>{"armWatch", "refresh", "clientDidConnect",
                                                              "armWatch", "disarm", "clearClient"}));
    EXPECT_TRUE(removed("codexapp:t1"));
    EXPECT_FALSE(removed("codexapp:local"));
    ASSERT_TRUE(runUntil([&] { return !CodexAppServerChildren::contains(pid); }));

    // Off with nothing left to take down: a reconcile does nothing.
    fixture.processes->calls.clear();
    enableCodex(false);
    EXPECT_EQ(presence->stopCalls, 1);
}

TEST_F(AppStateCodexAppServerTest, TheChildsExitRemovesAppCardsAndNothingRestarts) {
    fixture.settings.setValue("cli_enabled_codex", true);
    state().startCodexAppServerWatcher();
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    addCodexCard("codexapp:t1");
    addCodexCard("codexapp:archived").archived = true;
    addCodexCard("codexapp:local").codexTerminalHook = true;
    fixture.addCard("claude-card");

    ASSERT_TRUE(state().codexAppServerClient()->sendNotification("exit", std::nullopt));
    ASSERT_TRUE(runUntil([&] { return !state().codexAppServerClient(); }));
    EXPECT_FALSE(state().codexAppServerPollRunning());
    EXPECT_FALSE(host->trust->client());
    EXPECT_TRUE(removed("codexapp:t1"));
    // Ended, not died: an archived card goes too.
    EXPECT_FALSE(state().sessions().contains("codexapp:archived"));
    EXPECT_TRUE(state().sessions().contains("codexapp:local"));
    EXPECT_TRUE(state().sessions().contains("claude-card"));

    fixture.queue.advance(AppState::codexAppServerPollInterval * 2);
    EXPECT_EQ(clientsMade, 1);
    // The desktop app's next launch starts the next one.
    presence->launched();
    fixture.queue.runPending();
    EXPECT_EQ(clientsMade, 2);
}

TEST_F(AppStateCodexAppServerTest, AFailedHandshakeArmsNoTimerButMessagesStillFlow) {
    testing::writeFile(resources / "hold-initialize", "");
    fixture.settings.setValue("cli_enabled_codex", true);
    state().startCodexAppServerWatcher();
    ASSERT_TRUE(runUntil([&] { return readLog().find("initialize") != std::string::npos; }));
    fixture.queue.advance(AppState::codexAppServerHandshakeTimeout);
    fixture.queue.runPending();
    EXPECT_FALSE(state().codexAppServerPollRunning());
    EXPECT_FALSE(connected());
    EXPECT_TRUE(state().codexAppServerClient());
    EXPECT_EQ(readLog().find("initialized"), std::string::npos);
}

TEST_F(AppStateCodexAppServerTest, TheDesktopAppQuittingRemovesAdoptedHookCards) {
    fixture.settings.setValue("cli_enabled_codex", true);
    state().startCodexAppServerWatcher();
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    const auto desktopCard = [&](const std::string& id) -> SessionSnapshot& {
        auto& card = addCodexCard(id);
        card.termBundleId = CodexAppServerExecutable::codexBundleIdentifier;
        return card;
    };
    desktopCard("hook-thread").archived = true;
    desktopCard("tombstone").isTombstone = true;
    desktopCard("guess").codexAppBundleIsProcessGuess = true;
    addCodexCard("codexapp:t1");
    addCodexCard("terminal").codexTerminalHook = true;

    presence->terminated();
    fixture.queue.runPending();
    EXPECT_FALSE(state().codexAppServerClient());
    EXPECT_TRUE(removed("hook-thread"));
    EXPECT_TRUE(removed("codexapp:t1"));
    // Died, not ended: an archived row outlives its process.
    EXPECT_TRUE(state().sessions().contains("hook-thread"));
    for (const char* kept : {"tombstone", "guess", "terminal"}) {
        EXPECT_FALSE(removed(kept)) << kept;
        EXPECT_TRUE(state().sessions().contains(kept)) << kept;
    }
}

TEST_F(AppStateCodexAppServerTest, WithoutTheDesktopAppTheWatcherArmsButStartsNoClient) {
    presence->bundles.clear();
    fixture.settings.setValue("cli_enabled_codex", true);
    state().startCodexAppServerWatcher();
    EXPECT_TRUE(host->trust->armed);
    EXPECT_EQ(presence->observeCalls, 1);
    EXPECT_EQ(clientsMade, 0);
    EXPECT_FALSE(state().codexAppServerClient());
}

} // namespace
} // namespace vidav

namespace vidav {
namespace {

TEST_F(AppStateCodexAppServerTest, OnlyLocalCodexHookTrafficProvesTheHookTrust) {
    using TrustKind = CodexHookTrustState::Kind;
    ASSERT_EQ(host->trust->state().kind, TrustKind::unknown);
    const auto event = [](const std::string& extra) {
        return HookEvent::from(R"({"hook_event_name":"Stop","session_id":"trust-s1")" + extra + "}").value();
    };
    state().handleEvent(event(R"(,"_source":"claude")"));
    state().handleEvent(event(R"(,"_source":"codex","_remote_host_id":"h1")"));
    EXPECT_EQ(host->trust->state().kind, TrustKind::unknown) << "another agent's or a remote host's event";
    state().handleEvent(event(R"(,"_source":"codex")"));
    EXPECT_EQ(host->trust->state().kind, TrustKind::trusted);
}

} // namespace
} // namespace vidav
