// The Codex command-line answers as the Agents page drives them, over the real AppState with its question
// channel and controller, the real control-socket transport on the I/O thread, and a stand-in of Codex's
// shared server on a Unix socket (python3-websockets): the switch connects and disconnects at once, the row
// follows every state the connection takes while the page is open, a server that goes away leaves the row
// saying where the socket was looked for, and "Check connection" finds it again. The real Codex app-server,
// when the peers' cache has it, is connected the same way and asks a question that the panel answers.
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Codex/CodexCLIQuestionTransports.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "Vidav/SettingsUI/AgentsPage.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"
#include "ZovirOrez/Codex/CodexControlSocketTransport.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = CodexCLIConnectionState;

class CodexCLIAnswersConnection : public ::testing::Test {
protected:
    CodexCLIAnswersConnection() {
        ::setenv("CODEX_HOME", codexHome.c_str(), 1);
        codex->cliQuestionsSetup.transportFactory = codexControlSocketTransports(app.queue, io.context());
    }
    ~CodexCLIAnswersConnection() override {
        page.reset();
        if (auto* controller = codex->cliQuestionsController())
            controller->shutdown();
        app.queue.runPending();
        // No socket work may reach the main queue while the state and its queue go.
        io.stop();
    }

    /// Runs the main queue until `condition` holds, for up to `limit`; the socket's work arrives from the
    /// I/O thread.
    template <typename Condition> bool runUntil(Condition condition, std::chrono::seconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            app.queue.runPending();
            if (condition())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        app.queue.runPending();
        return condition();
    }

    /// Starts the stand-in server on the control socket and waits until it listens.
    void startServer() {
        const fs::path ready = scratch.path() / "ready";
        fs::remove(ready);
        server.emplace(
            std::vector<std::string>{
                "/usr/bin/python3",
                (fs::path(testing::paths::ownFixtures) / "peers/codex_control_socket.py").string(), socket(),
                serverLog().string(), ready.string()},
            std::vector<std::string>{}, scratch.path() / "server.out");
        ASSERT_GT(server->pid(), 0);
        ASSERT_TRUE(runUntil([&] { return fs::exists(ready); }))
            << testing::readFile(scratch.path() / "server.out");
    }
    /// What the server heard, one word a line: "open", each method, "closed".
    std::vector<std::string> heard() const {
        std::vector<std::string> lines;
        if (!fs::exists(serverLog()))
            return lines;
        std::istringstream text(testing::readFile(serverLog()));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    /// A page as the settings window builds it, over the application state's channel.
    AgentsPage& openPage() {
        page = std::make_unique<AgentsPage>(
            AgentsPage::Services{l10n, app.settings, mutation, installer, walk,
                                 AgentsPage::CodexAnswers::of(&app.state->codexCLIQuestions()), nullptr,
                                 nullptr, [] { return false; }, nullptr});
        page->setOnChange([this] { shown.push_back(status()); });
        return *page;
    }
    /// The row's status line as shown, "" while the row shows none.
    std::string status() const {
        const CodexCLIAnswersSettingsRow row = page->codexAnswersRow();
        return row.showsStatus() ? l10n[row.statusKey()] : "";
    }
    std::optional<std::string> socketLine() const { return page->codexAnswersRow().socketLine(l10n); }
    std::string socket() const { return (codexHome / "app-server-control/app-server-control.sock").string(); }
    fs::path serverLog() const { return scratch.path() / "server.log"; }
    State connection() const { return app.state->codexCLIQuestions().connectionState(); }

    testing::TemporaryDirectory scratch{"vidav-answers"};
    testing::ScopedVariable codexHomeVariable{"CODEX_HOME"};
    fs::path codexHome = scratch.path() / "codex";
    // The transports' socket work runs here: it outlives every transport.
    IoThread io;
    std::shared_ptr<CodexIntegration> codex = std::make_shared<CodexIntegration>();
    testing::AppStateFixture app{[this](AppStateServices& services) { services.codex = codex; }};
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    AgentHookMutation mutation;
    InstallerQueue installer{app.queue, app.settings};
    CLIStatusWalk walk{app.queue, [](std::function<void()> work) { work(); }};
    std::optional<testing::PeerProcess> server;
    std::unique_ptr<AgentsPage> page;
    /// The row's status line at each change the page told.
    std::vector<std::string> shown;
};

TEST_F(CodexCLIAnswersConnection, TheSwitchConnectsAndDisconnectsAtOnceAndTheOpenRowFollows) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    // A page opened before the controller exists reads disconnected and shows no status.
    openPage();
    EXPECT_EQ(app.state->services().codex->cliQuestionsController(), nullptr);
    EXPECT_EQ(status(), "");

    page->setCodexCLIAnswersEnabled(true);
    EXPECT_EQ(app.settings.boolean("codexCLIAnswersEnabled"), true);
    EXPECT_EQ(connection(), State::connecting) << "the attempt starts inside the switch's call";
    EXPECT_EQ(status(), "Checking…");
    EXPECT_EQ(socketLine(), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return connection() == State::connected; }));
    EXPECT_EQ(status(), "Connected");
    EXPECT_EQ(socketLine(), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return heard().size() >= 4; }));
    EXPECT_EQ(heard(), (std::vector<std::string>{"open", "initialize", "initialized", "thread/loaded/list"}));
    // Told as it happened, not only when the page was next asked.
    EXPECT_NE(std::ranges::find(shown, "Checking…"), shown.end());
    EXPECT_EQ(shown.back(), "Connected");

    page->setCodexCLIAnswersEnabled(false);
    EXPECT_EQ(app.settings.boolean("codexCLIAnswersEnabled"), false);
    EXPECT_EQ(connection(), State::disconnected);
    EXPECT_EQ(status(), "");
    ASSERT_TRUE(runUntil([&] { return heard().back() == "closed"; })) << "the server sees the connection end";

    // On again, without a relaunch: a new connection.
    page->setCodexCLIAnswersEnabled(true);
    ASSERT_TRUE(runUntil([&] { return connection() == State::connected; }));
    ASSERT_TRUE(runUntil([&] { return std::ranges::count(heard(), "open") == 2; }));
    EXPECT_EQ(status(), "Connected");
}

TEST_F(CodexCLIAnswersConnection, AServerThatGoesAwayReadsUnavailableUntilACheckFindsItAgain) {
    // On at launch, as the application starts it; the page opened afterwards.
    app.settings.setValue("codexCLIAnswersEnabled", true);
    (void)app.state->codexCLIQuestions().start();
    ASSERT_TRUE(runUntil([&] { return connection() == State::unavailable; })) << "no server yet";
    openPage();
    EXPECT_EQ(status(), "No shared server connected");
    EXPECT_EQ(socketLine(), "Looked for " + socket());

    ASSERT_NO_FATAL_FAILURE(startServer());
    shown.clear();
    page->checkCodexConnection();
    ASSERT_TRUE(runUntil([&] { return connection() == State::connected; }));
    // (A check first lets the lost attempt go, which reads as nothing connected.)
    ASSERT_GE(shown.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()),
              (std::vector<std::string>{"Checking…", "Connected"}));

    // The server ends: the connection is lost and stays lost (the controller never retries by itself).
    server.reset();
    ASSERT_TRUE(runUntil([&] { return connection() == State::unavailable; }));
    EXPECT_EQ(status(), "No shared server connected");
    EXPECT_EQ(socketLine(), "Looked for " + socket());
    EXPECT_EQ(shown.back(), "No shared server connected");
    // A check while the socket is dead is refused and lands unavailable again.
    page->checkCodexConnection();
    ASSERT_TRUE(runUntil([&] { return connection() == State::unavailable; }));

    ASSERT_NO_FATAL_FAILURE(startServer());
    page->checkCodexConnection();
    ASSERT_TRUE(runUntil([&] { return connection() == State::connected; }));
    EXPECT_EQ(status(), "Connected");
    // Closing the page stops nothing: the connection belongs to the application.
    page.reset();
    app.queue.runPending();
    EXPECT_EQ(connection(), State::connected);
}

/// Another client of Codex's shared server, as a terminal Codex is: it starts a thread and a turn in plan
/// mode (where Codex offers its question tool) and writes "asked <thread>" once Codex asks, then "completed
/// <text>" with the turn's last message.
const char* const kPlanTurn = R"(import asyncio, json, sys
import websockets

sock, work, out = sys.argv[1:4]

def note(text):
    with open(out, "a") as f:
        f.write(text + "\n")

async def main():
    async with websockets.unix_connect(sock, "ws://localhost/") as ws:
        await ws.send(json.dumps({"id": 1, "method": "initialize", "params": {
            "clientInfo": {"name": "plan_turn", "version": "1"}, "capabilities": {"experimentalApi": True}}}))
        await ws.recv()
        await ws.send(json.dumps({"method": "initialized"}))
        await ws.send(json.dumps({"id": 2, "method": "thread/start", "params": {
            "cwd": work, "approvalPolicy": "never", "sandbox": "danger-full-access"}}))
        thread = None
        while thread is None:
            message = json.loads(await ws.recv())
            if message.get("id") == 2:
                thread = message["result"]["thread"]["id"]
        await ws.send(json.dumps({"id": 3, "method": "turn/start", "params": {
            "threadId": thread, "input": [{"type": "text", "text": "ask me"}],
            "collaborationMode": {"mode": "plan", "settings": {"model": "gpt-5-mock",
                                                               "developer_instructions": None}}}}))
        last = ""
        async for text in ws:
            message = json.loads(text)
            method = message.get("method")
            if method == "item/tool/requestUserInput":
                note("asked " + thread)
            elif method == "item/completed" and message["params"]["item"].get("type") == "agentMessage":
                last = message["params"]["item"].get("text", "")
            elif method == "turn/completed":
                note("completed " + last)
                return

asyncio.run(main())
)";

// Codex 0.177.3 from npm, its model the loopback Responses stand-in asking one question: the switch connects
// to the shared server, the controller joins the thread a terminal client runs, Codex hands it the question
// it is waiting on, the question lands on the thread's card, and the panel's answer reaches Codex, which ends
// the turn. Codex gone, the row reads nothing connected.
TEST_F(CodexCLIAnswersConnection, TheRealCodexAsksThroughItsSharedServerAndTakesThePanelsAnswer) {
    std::string failure;
    const auto peer =
        testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
    if (!peer)
        GTEST_SKIP() << "the real Codex is not in the peers' cache: " << failure;
    const int port = testing::freeLoopbackPort();
    ASSERT_GT(port, 0);
    testing::PeerProcess model({"/usr/bin/python3",
                                (fs::path(testing::paths::ownFixtures) / "peers/mock_openai.py").string(),
                                std::to_string(port)},
                               {"MOCK_SCENARIO=user_input"}, scratch.path() / "model.log");
    ASSERT_TRUE(testing::awaitConnections(static_cast<std::uint16_t>(port)));
    const fs::path work = scratch.path() / "work";
    fs::create_directories(codexHome);
    fs::create_directories(work);
    testing::writeFile(codexHome / "config.toml", "model = \"gpt-5-mock\"\nmodel_provider = \"mock\"\n\n"
                                                  "[model_providers.mock]\nname = \"mock\"\n"
                                                  "base_url = \"http://127.0.0.1:" +
                                                      std::to_string(port) +
                                                      "/v1\"\nwire_api = \"responses\"\n"
                                                      "env_key = \"MOCK_API_KEY\"\n");
    std::optional<testing::PeerProcess> codexServer;
    codexServer.emplace(std::vector<std::string>{(*peer / "node_modules/.bin/codex").string(), "app-server",
                                                 "--listen", "unix://"},
                        std::vector<std::string>{"CODEX_HOME=" + codexHome.string(), "MOCK_API_KEY=dummy"},
                        scratch.path() / "codex.log");
    ASSERT_TRUE(runUntil([&] {
        return CodexControlSocketTransport::connectableSocket(socket()).has_value();
    })) << testing::readFile(scratch.path() / "codex.log");

    const fs::path turnScript = scratch.path() / "plan_turn.py";
    const fs::path turnNotes = scratch.path() / "turn.txt";
    testing::writeFile(turnScript, kPlanTurn);
    testing::PeerProcess terminal(
        {"/usr/bin/python3", turnScript.string(), socket(), work.string(), turnNotes.string()}, {},
        scratch.path() / "turn.log");
    std::string thread;
    ASSERT_TRUE(runUntil([&] {
        const std::string notes = fs::exists(turnNotes) ? testing::readFile(turnNotes) : "";
        if (!notes.starts_with("asked "))
            return false;
        thread = notes.substr(6, notes.find('\n') - 6);
        return true;
    })) << testing::readFile(scratch.path() / "turn.log");
    // The terminal's card, made by its hook through the real status driver.
    app.state->handleEvent(testing::parseHookEvent({{"hook_event_name", "UserPromptSubmit"},
                                                    {"session_id", thread},
                                                    {"_source", "codex"},
                                                    {"cwd", work.string()},
                                                    {"prompt", "ask me"}}));

    openPage();
    page->setCodexCLIAnswersEnabled(true);
    ASSERT_TRUE(runUntil([&] { return connection() == State::connected; }))
        << testing::readFile(scratch.path() / "codex.log");
    EXPECT_EQ(status(), "Connected");
    ASSERT_TRUE(runUntil([&] { return app.state->questions().size() == 1; }))
        << "the question Codex waits on";
    const std::string promptId = app.state->questions().front().promptId();
    EXPECT_TRUE(promptId.starts_with("codex-cli-question:")) << promptId;
    EXPECT_TRUE(app.state->questions().front().isCodexCLI());
    const auto& open = app.state->cards().at(thread).openPrompts;
    EXPECT_TRUE(std::ranges::any_of(open, [&](const auto& prompt) { return prompt.id == promptId; }))
        << "on the thread's card";

    app.state->answerQuestion("Blue", promptId);
    ASSERT_TRUE(runUntil([&] { return app.state->questions().empty(); })) << "Codex resolved the request";
    ASSERT_TRUE(runUntil([&] {
        return testing::readFile(turnNotes).find("\ncompleted ") != std::string::npos;
    })) << testing::readFile(turnNotes);
    EXPECT_NE(testing::readFile(turnNotes).find("completed Done: the command ran."), std::string::npos);

    codexServer.reset();
    ASSERT_TRUE(runUntil([&] { return connection() == State::unavailable; }));
    EXPECT_EQ(status(), "No shared server connected");
}

} // namespace
} // namespace vidav
