// A real Claude Code `-p` run whose Bash tool starts a second, nested `claude -p`; both run their hooks
// through the real vidav-bridge into the real hook server and AppState. The nested run is a print child of
// the outer one: it lands on the outer run's card, keeps a card of its own, or vanishes, as
// "pluginSessionMode" says.
#include "HookServerHarness.h"

#include "ChildProcess.h"

#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Claude Code's platform package: the binary the package's wrapper starts.
const char* const claudePlatformBinary = "node_modules/@anthropic-ai/claude-code-linux-x64/claude";

// The stand-in model answers the first request of every conversation with this Bash command. The outer run
// starts the nested run and then holds until the test lets it go; the nested run (marked, so that it starts
// no third one) says it is ready and holds too. A hold ends at a file the test makes, when the test's folder
// has gone or after two minutes: Claude Code runs each Bash command in a process group of its own, which the
// test does not end.
const char* const nestedRunModelCommand =
    R"(hold() { n=0; until [ -e "$SCRATCH/$1" ] || [ ! -d "$SCRATCH" ] || [ $n -ge 2400 ]; do )"
    R"(sleep 0.05; n=$((n + 1)); done; }; )"
    R"(if [ -z "$NESTED" ]; then NESTED=1 "$CLAUDE" -p child --allowedTools Bash; )"
    R"(touch "$SCRATCH/child-done"; hold release-parent; )"
    R"(else touch "$SCRATCH/child-ready"; hold release-child; fi)";

/// Claude Code's settings: every event this test follows runs the real bridge as the installed hook script
/// does, without "--source", so the bridge names the agent and its process ("_ppid") from its ancestry.
std::string nestedRunHookSettings() {
    JSONValue hook = JSONValue::object();
    hook["type"] = "command";
    hook["command"] = std::string("'") + paths::bridge + "'";
    hook["timeout"] = 60;
    JSONValue group = JSONValue::object();
    group["matcher"] = "";
    group["hooks"] = JSONValue::array({hook});
    JSONValue settings = JSONValue::object();
    for (const char* event :
         {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse", "Stop", "SessionEnd"})
        settings["hooks"][event] = JSONValue::array({group});
    return settings.dump(2);
}

struct ClaudePrintChildEndToEnd : ::testing::Test {
    AppStateFixture app;
    std::unique_ptr<AppStateHookServer> hooks;
    TemporaryDirectory scratch{"vidav-print-child"};
    fs::path claude;
    std::unique_ptr<PeerProcess> model;
    int port = 0;
    std::unique_ptr<ChildProcess> parent;

    void SetUp() override {
        std::string failure;
        const auto peer = npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348",
                                  claudePlatformBinary, failure);
        ASSERT_TRUE(peer) << failure;
        claude = *peer / claudePlatformBinary;
        for (const char* folder : {"profile", "work"})
            fs::create_directories(scratch.path() / folder);
        writeFile(scratch.path() / "profile/settings.json", nestedRunHookSettings());

        port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        model = std::make_unique<PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     (fs::path(paths::ownFixtures) / "peers/mock_anthropic.py").string(),
                                     std::to_string(port)},
            std::vector<std::string>{std::string("MOCK_COMMAND=") + nestedRunModelCommand},
            scratch.path() / "model.log");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!acceptsConnections(static_cast<std::uint16_t>(port)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(acceptsConnections(static_cast<std::uint16_t>(port)))
            << readFile(scratch.path() / "model.log");

        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }
    void TearDown() override {
        parent.reset();
        hooks.reset();
    }

    /// Starts the outer run and waits, running the application's queue, until the nested run holds.
    void startRuns() {
        parent = std::make_unique<ChildProcess>(
            std::vector<std::string>{claude.string(), "-p", "parent", "--allowedTools", "Bash"},
            nestedRunEnvironment({"CLAUDE_CONFIG_DIR=" + (scratch.path() / "profile").string(),
                                  "ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(port),
                                  "ANTHROPIC_API_KEY=sk-ant-dummy", "DISABLE_TELEMETRY=1",
                                  "DISABLE_AUTOUPDATER=1", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
                                  "CLAUDE=" + claude.string(), "SCRATCH=" + scratch.path().string()}),
            scratch.path() / "work", scratch.path() / "claude.log");
        ASSERT_GT(parent->pid(), 0);
        ASSERT_TRUE(waitFor([&] { return fs::exists(scratch.path() / "child-ready"); })) << log();
    }
    /// Lets the nested run finish and waits until it has.
    void endChild() {
        writeFile(scratch.path() / "release-child", "");
        ASSERT_TRUE(waitFor([&] { return fs::exists(scratch.path() / "child-done"); })) << log();
    }
    void endParent() {
        writeFile(scratch.path() / "release-parent", "");
        ASSERT_TRUE(waitFor([&] { return parent->exited(); })) << log();
    }
    /// Runs the application's queue until `done` holds; false when the runs ended or time ran out first.
    bool waitFor(const std::function<bool()>& done) {
        return pumpUntil(
                   app.queue, [&] { return done() || parent->exited(); }, 120s) &&
               done();
    }
    std::string log() { return readFile(scratch.path() / "claude.log"); }

    /// The outer run's card: the one whose process is the outer run.
    const SessionSnapshot* parentCard() const {
        for (const auto& [key, card] : app.state->cards())
            if (card.cliPid == parent->pid())
                return &card;
        return nullptr;
    }
    std::string parentKey() const {
        for (const auto& [key, card] : app.state->cards())
            if (card.cliPid == parent->pid())
                return key;
        return {};
    }
    /// The rows of folded print children on the outer run's card, as "<id> <status>".
    std::vector<std::string> childRows() const {
        std::vector<std::string> rows;
        if (const SessionSnapshot* card = parentCard())
            for (const auto& [id, row] : card->subagents)
                if (row.agentType == "claude -p")
                    rows.push_back(id + " " + std::string(rawValue(row.status)));
        return rows;
    }
    std::vector<std::string> cardKeys() const {
        std::vector<std::string> keys;
        for (const auto& [key, card] : app.state->cards())
            keys.push_back(key);
        return keys;
    }
    /// The session ids the hook server heard, other than the outer run's.
    std::set<std::string> otherSessionsHeard() const {
        std::set<std::string> ids;
        for (const DiagnosticHookEvent& event : hooks->serverHost.recentHookEvents())
            if (event.sessionId && *event.sessionId != parentKey())
                ids.insert(*event.sessionId);
        return ids;
    }
    /// Whether the server has handed the state this event of `sessionId` (it answers the bridge only after).
    bool heard(const std::string& sessionId, const std::string& eventName) const {
        return std::ranges::any_of(hooks->serverHost.recentHookEvents(),
                                   [&](const DiagnosticHookEvent& event) {
                                       return event.sessionId == sessionId && event.eventName == eventName;
                                   });
    }
    /// The nested run's session id, once the server has heard from it.
    std::string childSession() {
        EXPECT_TRUE(waitFor([&] { return !parentKey().empty() && otherSessionsHeard().size() == 1; }))
            << ::testing::PrintToString(otherSessionsHeard()) << log();
        const auto ids = otherSessionsHeard();
        return ids.empty() ? std::string() : *ids.begin();
    }
};

TEST_F(ClaudePrintChildEndToEnd, MergeShowsTheNestedRunAsARowOnItsParentsCardUntilItEnds) {
    ASSERT_NO_FATAL_FAILURE(startRuns());
    const std::string child = childSession();
    ASSERT_FALSE(child.empty());
    ASSERT_TRUE(waitFor([&] { return childRows().size() == 1; }))
        << ::testing::PrintToString(cardKeys()) << log();
    EXPECT_EQ(childRows(), std::vector<std::string>{child + " working"});
    EXPECT_EQ(cardKeys(), std::vector<std::string>{parentKey()}) << "the nested run has no card of its own";

    // Its Stop ends its child task on the parent: the row goes, the parent's card stays.
    ASSERT_NO_FATAL_FAILURE(endChild());
    EXPECT_TRUE(waitFor([&] { return childRows().empty(); })) << ::testing::PrintToString(childRows());
    EXPECT_TRUE(heard(child, "Stop"));
    EXPECT_EQ(cardKeys(), std::vector<std::string>{parentKey()});
    ASSERT_NO_FATAL_FAILURE(endParent());
}

TEST_F(ClaudePrintChildEndToEnd, SeparateGivesTheNestedRunItsOwnCard) {
    app.settings.setValue("pluginSessionMode", "separate");
    ASSERT_NO_FATAL_FAILURE(startRuns());
    const std::string child = childSession();
    ASSERT_FALSE(child.empty());
    ASSERT_TRUE(waitFor([&] { return app.state->cards().contains(child); })) << log();
    const SessionSnapshot& card = app.state->cards().at(child);
    EXPECT_EQ(card.source, "claude");
    ASSERT_TRUE(card.cliPid);
    EXPECT_NE(*card.cliPid, parent->pid()) << "the nested run's own process";
    EXPECT_EQ(ProcessInfo::parentPid(*ProcessInfo::parentPid(*card.cliPid)), parent->pid())
        << "started by the outer run's Bash tool";
    EXPECT_TRUE(childRows().empty());
    ASSERT_NO_FATAL_FAILURE(endChild());
    ASSERT_NO_FATAL_FAILURE(endParent());
}

TEST_F(ClaudePrintChildEndToEnd, HideLeavesNothingOfTheNestedRunOnThePanel) {
    app.settings.setValue("pluginSessionMode", "hide");
    ASSERT_NO_FATAL_FAILURE(startRuns());
    const std::string child = childSession();
    ASSERT_FALSE(child.empty());
    ASSERT_TRUE(waitFor([&] { return heard(child, "PreToolUse"); })) << log();
    ASSERT_NE(parentCard(), nullptr);
    EXPECT_EQ(cardKeys(), std::vector<std::string>{parentKey()});
    EXPECT_TRUE(parentCard()->subagents.empty());

    ASSERT_NO_FATAL_FAILURE(endChild());
    ASSERT_TRUE(waitFor([&] { return heard(child, "SessionEnd"); })) << log();
    EXPECT_EQ(cardKeys(), std::vector<std::string>{parentKey()});
    EXPECT_TRUE(parentCard()->subagents.empty());
    ASSERT_NO_FATAL_FAILURE(endParent());
}

} // namespace
} // namespace vidav::testing
