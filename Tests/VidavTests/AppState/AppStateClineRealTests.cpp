// Cline's command line as a user runs it: the real Cline 3.0.76 from npm, offline against the loopback Chat
// Completions stand-in, running the hook scripts the installer writes into ~/Documents/Cline/Hooks, which
// hand each payload to the real bridge and so to a real AppState through the real hook server. The command
// line names its events in its own words; its card must still go through the turn and come to rest, as the
// session's own card, with no subagent made of its main agent.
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

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool atRest(const SessionSnapshot& card) {
    return card.status == AgentActivity::finishedFlare || card.status == AgentActivity::idle;
}

bool ranTool(const SessionSnapshot& card, std::string_view tool) {
    return std::ranges::any_of(card.toolHistory,
                               [&](const ToolHistoryEntry& entry) { return entry.tool == tool; });
}

class ClineTurnTest : public RealAgentTest {
protected:
    ClineTurnTest() : RealAgentTest("vidav-cline") {}
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startHookServer()); }

    const SessionSnapshot* clineCard() const {
        for (const auto& [key, card] : app.state->cards())
            if (card.source == "cline")
                return &card;
        return nullptr;
    }
    /// The cards, one line each, for a failure's message.
    std::string cardsSeen() const {
        std::string text;
        for (const auto& [key, card] : app.state->cards())
            text += key + " " + card.source + " " + std::string(rawValue(card.status)) + " tool " +
                    card.currentTool.value_or("-") + " subagents " + std::to_string(card.subagents.size()) +
                    "\n";
        return text;
    }
};

TEST_F(ClineTurnTest, TheCommandLinesRecordedTurnGoesThroughItsStatesAndComesToRest) {
    std::istringstream lines(readFile(fs::path(paths::ownFixtures) / "cline/cli-3.0.76-hooks.jsonl"));
    std::size_t events = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        const JSONValue recorded = JSONValue::parse(line);
        const std::string script = recorded["script"];
        SCOPED_TRACE(script);
        // What the installed script does: the payload to the bridge with the source and no event of its own.
        BridgeChild bridge({"--source", "cline"}, recorded["payload"].dump());
        ASSERT_TRUE(pumpUntil(app.queue, [&] { return bridge.exited(); }));
        ++events;
        ASSERT_TRUE(pumpUntil(app.queue, [&] { return clineCard() != nullptr; })) << cardsSeen();
        if (script == "PreToolUse") {
            ASSERT_TRUE(pumpUntil(app.queue, [&] { return clineCard()->currentTool == "run_commands"; }))
                << cardsSeen();
            EXPECT_EQ(clineCard()->status, AgentActivity::working);
        }
        if (script == "TaskComplete") {
            EXPECT_TRUE(pumpUntil(app.queue, [&] { return atRest(*clineCard()); })) << cardsSeen();
        }
        EXPECT_TRUE(clineCard()->subagents.empty()) << "the main agent is the session's own";
    }
    EXPECT_EQ(events, 5u);
    EXPECT_TRUE(ranTool(*clineCard(), "run_commands")) << cardsSeen();
    EXPECT_EQ(clineCard()->activeSubagentCount(), 0);
}

/// The recorded payloads of a turn, by script.
std::map<std::string, std::string> recordedTurn(const std::string& name) {
    std::map<std::string, std::string> payloads;
    std::istringstream lines(readFile(fs::path(paths::ownFixtures) / "cline" / name));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        const JSONValue recorded = JSONValue::parse(line);
        payloads[recorded["script"]] = recorded["payload"].dump();
    }
    return payloads;
}

TEST_F(ClineTurnTest, ATurnKeepsItsToolInWhateverOrderTheEventsClineDoesNotWaitForLand) {
    // Cline waits for its tool scripts but hands over the task's start and a prompt without waiting, so on
    // a busy machine those can land after the first tool's start or end (the end of the turn follows the
    // last tool's end, which Cline waited for).
    struct Case {
        std::string recording;
        std::vector<std::string> order;
    };
    const std::string act = "cli-3.0.76-act-hooks.jsonl";
    const std::string unattended = "cli-3.0.76-hooks.jsonl";
    const std::vector<Case> cases = {
        {act, {"TaskStart", "PreToolUse", "PostToolUse", "TaskComplete"}},
        {act, {"PreToolUse", "TaskStart", "PostToolUse", "TaskComplete"}},
        {act, {"PreToolUse", "PostToolUse", "TaskStart", "TaskComplete"}},
        {unattended, {"TaskStart", "UserPromptSubmit", "PreToolUse", "PostToolUse", "TaskComplete"}},
        {unattended, {"TaskStart", "PreToolUse", "UserPromptSubmit", "PostToolUse", "TaskComplete"}},
        {unattended, {"PreToolUse", "UserPromptSubmit", "TaskStart", "PostToolUse", "TaskComplete"}},
        {unattended, {"PreToolUse", "PostToolUse", "UserPromptSubmit", "TaskStart", "TaskComplete"}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto payloads = recordedTurn(cases[index].recording);
        ASSERT_EQ(payloads.size(), cases[index].order.size());
        // Each case is a task of its own.
        const std::string task = JSONValue::parse(payloads.at("TaskStart"))["taskId"];
        const std::string id = task + "-" + std::to_string(index);
        std::string arrival;
        for (const std::string& script : cases[index].order) {
            arrival += script + " ";
            std::string payload = payloads.at(script);
            payload.replace(payload.find(task), task.size(), id);
            BridgeChild bridge({"--source", "cline"}, payload);
            ASSERT_TRUE(pumpUntil(app.queue, [&] { return bridge.exited(); }));
        }
        SCOPED_TRACE(arrival);
        const auto card = [&] { return app.state->cardStore().card(id); };
        EXPECT_TRUE(pumpUntil(
            app.queue, [&] { return card() && atRest(*card()) && ranTool(*card(), "run_commands"); }, 10s))
            << cardsSeen();
        ASSERT_NE(card(), nullptr);
        EXPECT_EQ(card()->currentTool, std::nullopt);
        EXPECT_TRUE(card()->subagents.empty());
    }
}

/// The real command line, with the installed scripts.
class ClineRealTest : public ClineTurnTest {
protected:
    void SetUp() override {
        std::string failure;
        const auto peer = npmPeer("cline-3.0.76", "cline@3.0.76", "node_modules/.bin/cline", failure);
        if (!peer)
            GTEST_SKIP() << "the real Cline cannot run here: " << failure;
        cline = *peer / "node_modules/.bin/cline";
        ClineTurnTest::SetUp();
        fs::create_directories(work());
        fs::create_directories(home / "Documents/Cline");
        ASSERT_NO_FATAL_FAILURE(startModel("mock_chat_shell.py", {"MOCK_COMMAND=touch made-by-agent"}));
        linkBridge();
        ASSERT_TRUE(ConfigInstaller::setEnabled("cline", true, app.settings));
        ASSERT_TRUE(fs::exists(home / "Documents/Cline/Hooks/TaskStart"));
        run({"auth", "-p", "openai", "-k", "x", "-m", "gpt-4o", "-b",
             "http://127.0.0.1:" + std::to_string(port) + "/v1"},
            "auth.txt");
    }
    void TearDown() override {
        endClinesOwnHelpers();
        ClineTurnTest::TearDown();
    }

    /// Runs Cline to its end while the application takes in each event as it arrives, as the running
    /// application does.
    void run(std::vector<std::string> arguments, const std::string& output) {
        arguments.insert(arguments.begin(), cline.string());
        ChildProcess child(arguments, nestedRunEnvironment({"HOME=" + home.string()}), work(),
                           scratch.path() / output);
        const bool ended = pumpUntil(
            app.queue, [&] { return child.exited(); }, 120s);
        ASSERT_EQ(child.waitFor(0s), 0)
            << (ended ? "" : "still running after two minutes\n") << readFile(scratch.path() / output);
    }
    /// Cline leaves a hub of its own running after a run, in a session of its own; this test's is the one
    /// that serves this test's working folder.
    void endClinesOwnHelpers() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string commandLine = readFile(entry.path() / "cmdline");
            std::ranges::replace(commandLine, '\0', ' ');
            if (commandLine.find("--cline-hub-daemon") != std::string::npos &&
                commandLine.find(work().string() + " ") != std::string::npos)
                ::kill(std::stoi(name), SIGTERM);
        }
    }

    fs::path cline;
};

TEST_F(ClineRealTest, ItsCardGoesThroughTheTurnAndComesToRestAsTheSessionsOwn) {
    // Cline's act mode, the way its terminal interface runs a turn: no reminder of its own, no completion
    // tool.
    run({"--act", "make a file"}, "cline.txt");
    EXPECT_TRUE(fs::exists(work() / "made-by-agent")) << readFile(scratch.path() / "cline.txt");
    // Cline waits for each tool script's answer, and the scripts answer once the event is delivered, so
    // the tool's start and end reach the card in their order and the tool stays in its history.
    ASSERT_TRUE(pumpUntil(
        app.queue,
        [&] { return clineCard() && atRest(*clineCard()) && ranTool(*clineCard(), "run_commands"); }, 60s))
        << cardsSeen() << readFile(scratch.path() / "cline.txt");
    EXPECT_TRUE(clineCard()->subagents.empty()) << cardsSeen();
    EXPECT_EQ(clineCard()->currentTool, std::nullopt) << cardsSeen();
}

TEST_F(ClineRealTest, ARunOfItsOwnWithTheCompletionToolComesToRestToo) {
    // `cline "<prompt>"` runs unattended, adds a reminder of its own as a prompt and ends with its completion
    // tool.
    run({"make a file"}, "cline.txt");
    ASSERT_TRUE(pumpUntil(
        app.queue,
        [&] { return clineCard() && atRest(*clineCard()) && ranTool(*clineCard(), "submit_and_exit"); }, 60s))
        << cardsSeen() << readFile(scratch.path() / "cline.txt");
    EXPECT_TRUE(ranTool(*clineCard(), "run_commands")) << cardsSeen();
    EXPECT_TRUE(clineCard()->subagents.empty()) << cardsSeen();
    EXPECT_EQ(clineCard()->lastUserPrompt, std::nullopt) << "Cline's reminder is no prompt of the user's";
}

} // namespace
} // namespace vidav::testing
