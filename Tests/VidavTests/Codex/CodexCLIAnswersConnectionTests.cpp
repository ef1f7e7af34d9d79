// The Codex command-line answers as the Agents page drives them, over the real AppState with its question
// channel and controller, the real control-socket transport on the I/O thread, and a stand-in of Codex's
// shared server on a Unix socket (python3-websockets): the switch connects and disconnects at once, the row
// follows every state the connection takes while the page is open, a server that goes away leaves the row
// saying where the socket was looked for, and "Check connection" finds it again. The real Codex app-server,
// when the peers' cache has it, is connected the same way.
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
    InstallerQueue installer{app.queue};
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
    (void)app.state->startCodexCLIQuestions();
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

TEST_F(CodexCLIAnswersConnection, TheRealCodexAppServerIsConnectedTheSameWay) {
    std::string failure;
    const auto peer =
        testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
    if (!peer)
        GTEST_SKIP() << "the real Codex is not in the peers' cache: " << failure;
    fs::create_directories(codexHome);
    std::optional<testing::PeerProcess> codexServer;
    codexServer.emplace(std::vector<std::string>{(*peer / "node_modules/.bin/codex").string(), "app-server",
                                                 "--listen", "unix://"},
                        std::vector<std::string>{"CODEX_HOME=" + codexHome.string()},
                        scratch.path() / "codex.log");
    ASSERT_TRUE(runUntil([&] {
        return CodexControlSocketTransport::connectableSocket(socket()).has_value();
    })) << testing::readFile(scratch.path() / "codex.log");

    openPage();
    page->setCodexCLIAnswersEnabled(true);
    ASSERT_TRUE(runUntil([&] { return connection() == State::connected; }))
        << testing::readFile(scratch.path() / "codex.log");
    EXPECT_EQ(status(), "Connected");

    codexServer.reset();
    ASSERT_TRUE(runUntil([&] { return connection() == State::unavailable; }));
    EXPECT_EQ(status(), "No shared server connected");
}

} // namespace
} // namespace vidav
