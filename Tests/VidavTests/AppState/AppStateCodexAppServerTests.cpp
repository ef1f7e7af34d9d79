// The Codex app-server watcher in the real AppState: a fake presence of the desktop app, whose bundle holds a
// scripted app-server, real child processes, and the manual main queue.
#include "AppStateTestSupport.h"

#include "../HookServer/HookServerHarness.h"

#include "MainQueuePolling.h"
#include "TestSupport.h"
#include "Vidav/Codex/CodexAppServerExecutable.h"
#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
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
    state().codexAppServer().start();
    EXPECT_EQ(clientsMade, 0);
    EXPECT_EQ(presence->observeCalls, 0);
    EXPECT_TRUE(host->trust->calls().empty());

    // Switched on while the desktop app runs: one child, the handshake, then the inventory timer.
    enableCodex(true);
    ASSERT_EQ(clientsMade, 1);
    ASSERT_TRUE(state().codexAppServer().client());
    const int pid = state().codexAppServer().client()->pid();
    EXPECT_TRUE(CodexAppServerChildren::contains(pid));
    ASSERT_TRUE(runUntil([&] { return connected() && readLog().find("initialized") != std::string::npos; }));
    EXPECT_EQ(readLog(),
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":"
              "null,\"clientInfo\":{\"name\":\"Vidav\",\"version\":\"9.8.7\"}}}\n"
              "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\"}\n");
    EXPECT_TRUE(state().codexAppServer().pollRunning());
    EXPECT_EQ(state().codexAppServer().pollCount(), 1U);
    fixture.queue.advance(CodexAppServerChannel::pollInterval);
    EXPECT_EQ(state().codexAppServer().pollCount(), 2U);
    EXPECT_EQ(host->trust->client(), state().codexAppServer().client());

    // A second launch notice, and a reconcile while on, start nothing.
    presence->launched();
    enableCodex(true);
    fixture.queue.runPending();
    EXPECT_EQ(clientsMade, 1);
    EXPECT_EQ(presence->observeCalls, 1);

    addCodexCard("codexapp:t1");
    addCodexCard("codexapp:local").codexTerminalHook = true;
    enableCodex(false);
    EXPECT_FALSE(state().codexAppServer().client());
    EXPECT_FALSE(state().codexAppServer().pollRunning());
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
    state().codexAppServer().start();
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    addCodexCard("codexapp:t1");
    addCodexCard("codexapp:archived").archived = true;
    addCodexCard("codexapp:local").codexTerminalHook = true;
    fixture.addCard("claude-card");

    ASSERT_TRUE(state().codexAppServer().client()->sendNotification("exit", std::nullopt));
    ASSERT_TRUE(runUntil([&] { return !state().codexAppServer().client(); }));
    EXPECT_FALSE(state().codexAppServer().pollRunning());
    EXPECT_FALSE(host->trust->client());
    EXPECT_TRUE(removed("codexapp:t1"));
    // Ended, not died: an archived card goes too.
    EXPECT_FALSE(state().sessions().contains("codexapp:archived"));
    EXPECT_TRUE(state().sessions().contains("codexapp:local"));
    EXPECT_TRUE(state().sessions().contains("claude-card"));

    fixture.queue.advance(CodexAppServerChannel::pollInterval * 2);
    EXPECT_EQ(clientsMade, 1);
    // The desktop app's next launch starts the next one.
    presence->launched();
    fixture.queue.runPending();
    EXPECT_EQ(clientsMade, 2);
}

TEST_F(AppStateCodexAppServerTest, AFailedHandshakeArmsNoTimerButMessagesStillFlow) {
    testing::writeFile(resources / "hold-initialize", "");
    fixture.settings.setValue("cli_enabled_codex", true);
    state().codexAppServer().start();
    ASSERT_TRUE(runUntil([&] { return readLog().find("initialize") != std::string::npos; }));
    fixture.queue.advance(CodexAppServerChannel::handshakeTimeout);
    fixture.queue.runPending();
    EXPECT_FALSE(state().codexAppServer().pollRunning());
    EXPECT_FALSE(connected());
    EXPECT_TRUE(state().codexAppServer().client());
    EXPECT_EQ(readLog().find("initialized"), std::string::npos);
}

TEST_F(AppStateCodexAppServerTest, TheDesktopAppQuittingRemovesAdoptedHookCards) {
    fixture.settings.setValue("cli_enabled_codex", true);
    state().codexAppServer().start();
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
    EXPECT_FALSE(state().codexAppServer().client());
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
    state().codexAppServer().start();
    EXPECT_TRUE(host->trust->armed);
    EXPECT_EQ(presence->observeCalls, 1);
    EXPECT_EQ(clientsMade, 0);
    EXPECT_FALSE(state().codexAppServer().client());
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

TEST_F(AppStateCodexAppServerTest, ACodexHookRunThroughTheRealBridgeAndServerProvesTheHookTrust) {
    using TrustKind = CodexHookTrustState::Kind;
    testing::AppStateHookServer hooks(state(), fixture.queue, fixture.clock.clock(), fixture.settings);
    ASSERT_TRUE(hooks.server.start().has_value());
    const auto stop = [](const std::string& session) {
        return R"({"hook_event_name":"Stop","session_id":")" + session +
               R"(","cwd":"/home/dev/project","transcript_path":null,"model":"gpt-5"})";
    };

    // Another agent's hook reaches the card but says nothing of Codex.
    testing::BridgeChild claude({"--source", "claude"}, stop("trust-claude"));
    ASSERT_TRUE(testing::pumpUntil(
        fixture.queue, [&] { return claude.exited() && state().sessions().contains("trust-claude"); }));
    EXPECT_EQ(host->trust->state().kind, TrustKind::unknown);

    testing::BridgeChild codex({"--source", "codex"}, stop("trust-codex"));
    ASSERT_TRUE(testing::pumpUntil(
        fixture.queue, [&] { return codex.exited() && host->trust->state().kind == TrustKind::trusted; }))
        << "exited " << codex.exited() << " cards " << state().sessions().size();
    EXPECT_EQ(codex.exitStatus(), 0);
    hooks.server.stop();
}

} // namespace
} // namespace vidav

// ---- The desktop app's threads: notifications and questions through the connected client ----

namespace vidav {
namespace {

class AppStateCodexAppThreadsTest : public AppStateCodexAppServerTest {
protected:
    void SetUp() override {
        AppStateCodexAppServerTest::SetUp();
        fixture.settings.setValue("cli_enabled_codex", true);
        state().codexAppServer().start();
        ASSERT_TRUE(runUntil([&] { return connected(); }));
    }
    /// Hands `line` to the state as the app-server's own message.
    void receive(const std::string& line) {
        const auto message = CodexJSONRPC::parseMessage(line);
        ASSERT_TRUE(message.has_value()) << line;
        state().codexAppThreads().receive(*message);
    }
    void started(const std::string& threadJSON) {
        receive(R"({"method":"thread/started","params":{"thread":)" + threadJSON + "}}");
    }
    void status(const std::string& thread, const std::string& statusJSON) {
        receive(R"({"method":"thread/status/changed","params":{"threadId":")" + thread + R"(","status":)" +
                statusJSON + "}}");
    }
    void ask(const std::string& id, const std::string& thread, const std::string& questionsJSON) {
        receive(R"({"id":)" + id + R"(,"method":"item/tool/requestUserInput","params":{"threadId":")" +
                thread + R"(","questions":)" + questionsJSON + "}}");
    }
    const SessionSnapshot& card(const std::string& id) { return state().sessions().at(id); }
    std::vector<std::string> openIds(const std::string& id) {
        std::vector<std::string> ids;
        for (const auto& prompt : card(id).openPrompts)
            ids.push_back(prompt.id);
        return ids;
    }
    std::vector<std::string> queuedIds() {
        std::vector<std::string> ids;
        for (const auto& question : state().questionQueue())
            ids.push_back(question.promptId());
        return ids;
    }
    /// The lines our client wrote after the handshake.
    std::vector<std::string> written() {
        std::vector<std::string> lines;
        std::istringstream in(readLog());
        for (std::string line; std::getline(in, line);)
            if (line.find("\"initialize") == std::string::npos)
                lines.push_back(line);
        return lines;
    }
    bool writtenCount(std::size_t count) {
        return runUntil([&] { return written().size() >= count; });
    }
};

TEST_F(AppStateCodexAppThreadsTest, ThreadStartedMakesRetitlesAndFillsTheCard) {
    started(R"({"id":"T1","cwd":"/work/app","preview":"fix the parser","name":"Parser fix","path":"",
                "status":{"type":"active","activeFlags":[]}})");
    ASSERT_TRUE(state().sessions().contains("codexapp:T1"));
    EXPECT_EQ(card("codexapp:T1").source, "codex");
    EXPECT_EQ(card("codexapp:T1").termBundleId, "com.openai.codex");
    EXPECT_EQ(card("codexapp:T1").providerSessionId, "T1");
    EXPECT_EQ(card("codexapp:T1").cwd, "/work/app");
    EXPECT_EQ(card("codexapp:T1").lastUserPrompt, "fix the parser");
    EXPECT_EQ(card("codexapp:T1").sessionTitle, "Parser fix");
    EXPECT_EQ(card("codexapp:T1").sessionTitleSource, SessionTitleSource::codexAppServerThreadName);
    EXPECT_FALSE(card("codexapp:T1").transcriptPath) << "an empty path leaves the field alone";
    EXPECT_EQ(card("codexapp:T1").status, AgentActivity::working);

    started(R"({"id":"T1","name":"Parser fix, part two"})");
    EXPECT_EQ(card("codexapp:T1").sessionTitle, "Parser fix, part two");
    started(R"({"id":"T1","name":"codex"})");
    EXPECT_EQ(card("codexapp:T1").sessionTitle, "Parser fix, part two") << "a bare agent name is no title";
    EXPECT_EQ(card("codexapp:T1").cwd, "/work/app") << "absent members never clear a field";

    // A terminal Codex card standing for the thread is filled under its own key, its terminal kept.
    auto& terminal = addCodexCard("hook-card");
    terminal.providerSessionId = "T2";
    terminal.codexTerminalHook = true;
    started(R"({"id":"T2","cwd":"/work/cli"})");
    EXPECT_FALSE(state().sessions().contains("codexapp:T2"));
    EXPECT_FALSE(card("hook-card").termBundleId);
    EXPECT_EQ(card("hook-card").cwd, "/work/cli");

    // Malformed notifications change nothing.
    const auto before = state().sessions().size();
    receive(R"({"method":"thread/started","params":{"thread":{}}})");
    receive(R"({"method":"thread/started","params":{"thread":{"id":5}}})");
    receive(R"({"method":"thread/started","params":{}})");
    EXPECT_EQ(state().sessions().size(), before);
}

TEST_F(AppStateCodexAppThreadsTest, TheStatusTableMovesTheCard) {
    started(R"({"id":"T1"})");
    struct Case {
        const char* status;
        std::vector<std::string> open;
        AgentActivity activity;
    };
    const Case cases[] = {
        {R"({"type":"active","activeFlags":["waitingOnUserInput","waitingOnApproval"]})",
         {"legacy:permission:codexapp:T1"},
         AgentActivity::needsInput},
        {R"({"type":"active","activeFlags":[3,"waitingOnUserInput"]})",
         {"legacy:question:codexapp:T1"},
         AgentActivity::needsInput},
        {R"({"type":"active","activeFlags":"waitingOnApproval"})", {}, AgentActivity::working},
        {R"({"type":"idle"})", {}, AgentActivity::finishedFlare},
        {R"({"type":"somethingNew"})", {}, AgentActivity::finishedFlare},
    };
    for (const Case& item : cases) {
        status("T1", item.status);
        EXPECT_EQ(openIds("codexapp:T1"), item.open) << item.status;
        EXPECT_EQ(card("codexapp:T1").status, item.activity) << item.status;
    }

    // A system error records a failure only on a working card.
    status("T1", R"({"type":"systemError"})");
    EXPECT_FALSE(card("codexapp:T1").failure);
    status("T1", R"({"type":"active"})");
    status("T1", R"({"type":"systemError"})");
    ASSERT_TRUE(card("codexapp:T1").failure);
    EXPECT_EQ(card("codexapp:T1").failure->reason, "system error");

    // The dismissal latch keeps an ask from opening again.
    state().updateSessions(
        [](SessionMap& sessions) { sessions.at("codexapp:T1").needsYouDismissLatch = true; });
    const auto latched = openIds("codexapp:T1");
    status("T1", R"({"type":"active","activeFlags":["waitingOnApproval"]})");
    EXPECT_EQ(openIds("codexapp:T1"), latched);

    // No card from a status change.
    status("T9", R"({"type":"active"})");
    EXPECT_FALSE(state().sessions().contains("codexapp:T9"));
}

TEST_F(AppStateCodexAppThreadsTest, AQuestionQueuesOnTheCardAndItsAnswerGoesBack) {
    started(R"({"id":"T1"})");
    status("T1", R"({"type":"active","activeFlags":["waitingOnUserInput"]})");
    ASSERT_EQ(openIds("codexapp:T1"), std::vector<std::string>{"legacy:question:codexapp:T1"});
    fixture.sounds->played.clear();

    ask("7", "T1", R"([{"id":"q1","question":"Ship it?","header":"Release",
                        "options":[{"label":"Yes"},{"label":"No","description":"keep it"}]},
                       {"question":"Pick"},{"id":"","question":"Pick"},"not an object",
                       {"id":"q1","options":[{"label":"A"}]}])");
    ASSERT_EQ(queuedIds(), std::vector<std::string>{"codex-app-server:codexapp:T1:7"});
    EXPECT_EQ(openIds("codexapp:T1"), std::vector<std::string>{"codex-app-server:codexapp:T1:7"})
        << "the placeholder gives way to the real question";
    const QuestionRequest& queued = state().questionQueue().front();
    EXPECT_TRUE(queued.isCodexAppServer());
    EXPECT_EQ(queued.event().sessionId, "codexapp:T1");
    EXPECT_EQ(queued.event().eventName, "Notification");
    ASSERT_TRUE(queued.askUserQuestionState());
    const auto& items = queued.askUserQuestionState()->items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].answerKey, "q1");
    EXPECT_EQ(items[0].payload.header, "Release");
    EXPECT_EQ(items[0].payload.options, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(items[0].payload.descriptions, (std::vector<std::string>{"", "keep it"}));
    EXPECT_EQ(items[1].answerKey, "Pick");
    EXPECT_EQ(items[2].answerKey, "Pick_2") << "an empty id falls back to the text, made unique";
    EXPECT_EQ(items[3].answerKey, "q1_2");
    EXPECT_EQ(items[3].payload.question, "Question");
    EXPECT_FALSE(items[3].payload.descriptions);
    EXPECT_TRUE(items[1].allowsOther);
    EXPECT_FALSE(items[1].payload.options);
    EXPECT_EQ(queued.question(), items[0].payload);
    EXPECT_EQ(state().surface(), ZidizeSurface::questionCard("codexapp:T1"));
    EXPECT_EQ(fixture.sounds->played, std::vector<std::string>{"PermissionRequest"});
    EXPECT_TRUE(state().promptDrafts().bindings.contains("codex-app-server:codexapp:T1:7"));

    // A second question only joins the queue; a string id keeps its form.
    ask(R"("abc")", "T1", R"([{"id":"q1","question":"Secret?","isSecret":true}])");
    EXPECT_EQ(queuedIds(), (std::vector<std::string>{"codex-app-server:codexapp:T1:7",
                                                     "codex-app-server:codexapp:T1:s:abc"}));
    EXPECT_EQ(fixture.sounds->played.size(), 1u);
    EXPECT_FALSE(state().promptDrafts().bindings.contains("codex-app-server:codexapp:T1:s:abc"))
        << "a secret answer is never kept as a draft";

    // The question bar answers a structured question with one answer per question shown.
    state().answerQuestionMulti({{"Ship it?", "Yes"}}, "codex-app-server:codexapp:T1:7");
    ASSERT_TRUE(writtenCount(1));
    EXPECT_EQ(written().front(),
              R"({"jsonrpc":"2.0","id":7,"result":{"answers":{"q1":{"answers":["Yes"]}}}})");
    state().skipQuestion("codex-app-server:codexapp:T1:s:abc");
    ASSERT_TRUE(writtenCount(2));
    EXPECT_EQ(written()[1], R"({"jsonrpc":"2.0","id":"abc","result":{"answers":{}}})");
    EXPECT_TRUE(state().questionQueue().empty());

    // Requests without a thread, or without usable questions, are left unanswered.
    ask("8", "T1", "[]");
    ask("9", "T1", R"([1,2])");
    receive(R"({"id":10,"method":"item/tool/requestUserInput","params":{"questions":[{"question":"x"}]}})");
    EXPECT_TRUE(state().questionQueue().empty());
}

TEST_F(AppStateCodexAppThreadsTest, AQuestionForAnUnknownThreadMakesItsCard) {
    auto& hook = addCodexCard("hook-card");
    hook.providerSessionId = "T2";
    ask("3", "T2", R"([{"question":"Go on?"}])");
    EXPECT_EQ(queuedIds(), std::vector<std::string>{"codex-app-server:hook-card:3"});
    ask("4", "T5", R"([{"question":"Where?"}])");
    ASSERT_TRUE(state().sessions().contains("codexapp:T5"));
    EXPECT_EQ(card("codexapp:T5").source, "codex");
    EXPECT_EQ(card("codexapp:T5").termBundleId, "com.openai.codex");
    EXPECT_EQ(card("codexapp:T5").providerSessionId, "T5");
}

TEST_F(AppStateCodexAppThreadsTest, ResolvedElsewhereWithdrawsWithoutAnAnswer) {
    started(R"({"id":"T1"})");
    started(R"({"id":"T2"})");
    ask("7", "T1", R"([{"question":"a"}])");
    ask(R"("abc")", "T1", R"([{"question":"b"}])");
    ask("1", "T1", R"([{"question":"c"}])");
    ask("7", "T2", R"([{"question":"d"}])");
    const auto resolved = [&](const std::string& requestId) {
        receive(R"({"method":"serverRequest/resolved","params":{"threadId":"T1")" + requestId + "}}");
    };
    resolved(R"(,"requestId":7)");
    EXPECT_EQ(queuedIds(),
              (std::vector<std::string>{"codex-app-server:codexapp:T1:s:abc",
                                        "codex-app-server:codexapp:T1:1", "codex-app-server:codexapp:T2:7"}));
    resolved(R"(,"requestId":true)");
    resolved(R"(,"requestId":"abc")");
    EXPECT_EQ(queuedIds(), std::vector<std::string>{"codex-app-server:codexapp:T2:7"});
    EXPECT_EQ(openIds("codexapp:T1"), std::vector<std::string>{});
    receive(R"({"method":"serverRequest/resolved","params":{"threadId":"T2","requestId":7.5}})");
    EXPECT_TRUE(queuedIds().empty()) << "another type of id withdraws every question of the card";
    fixture.queue.runPending();
    EXPECT_TRUE(written().empty());
}

TEST_F(AppStateCodexAppThreadsTest, ThreadClosedRemovesTheCardAndLetsCodexGoOn) {
    started(R"({"id":"T1"})");
    ask("7", "T1", R"([{"id":"q1","question":"a"}])");
    receive(R"({"method":"thread/closed","params":{"threadId":"T9"}})");
    receive(R"({"method":"thread/closed","params":{"threadId":"T1"}})");
    EXPECT_TRUE(removed("codexapp:T1"));
    EXPECT_TRUE(state().questionQueue().empty());
    ASSERT_TRUE(writtenCount(1));
    EXPECT_EQ(written().front(), R"({"jsonrpc":"2.0","id":7,"result":{"answers":{}}})");
}

TEST_F(AppStateCodexAppThreadsTest, AfterTheClientIsReplacedAnOldQuestionSendsNothing) {
    // A hook card outlives the connection, and its question with it.
    auto& hook = addCodexCard("hook-card");
    hook.providerSessionId = "T2";
    hook.codexTerminalHook = true;
    ask("3", "T2", R"([{"question":"Go on?"}])");
    enableCodex(false);
    enableCodex(true);
    ASSERT_TRUE(runUntil([&] { return clientsMade == 2 && state().codexAppServer().client(); }));
    ASSERT_EQ(queuedIds(), std::vector<std::string>{"codex-app-server:hook-card:3"});
    state().answerQuestionMulti({{"Go on?", "Yes"}}, "codex-app-server:hook-card:3");
    EXPECT_TRUE(state().questionQueue().empty());
    fixture.queue.runPending();
    for (const auto& line : written())
        EXPECT_EQ(line.find("answers"), std::string::npos) << line;
}

TEST(AppStateCodexAppTest, LocalCodexHookTrafficIsTheCodexOnThisMachine) {
    struct Case {
        const char* payload;
        bool local;
    };
    const Case cases[] = {
        {R"({"_source":"codex"})", true},
        {R"({"_source":"codex","_remote_host_id":"  \n"})", true},
        {R"({"_source":"codex","_remote_host_id":7})", true},
        {R"({"_source":"codex","_remote_host_id":"build-box"})", false},
        {R"({"_source":"claude"})", false},
        {R"({"_source":["codex"]})", false},
        {R"({})", false},
    };
    for (const Case& item : cases)
        EXPECT_EQ(CodexAppThreadChannel::isLocalHookTraffic(*parseJSON(item.payload)), item.local)
            << item.payload;
}

} // namespace
} // namespace vidav
