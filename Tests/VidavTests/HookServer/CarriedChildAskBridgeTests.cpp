// A Claude print child's permission request through the real bridge and the real server, folded onto its
// parent's card; the parent leaves, the ask moves to the child's own card, and allowing it there reaches the
// child's bridge.
#include "HookServerHarness.h"

#include "Tests/VidavTests/AppState/AppStateTestSupport.h"
#include "Tests/VidavTests/AppState/CannedProcessFacts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

const TimePoint carriedEpoch = kAppStateStart - 1h;

struct CarriedChildAskBridge : ::testing::Test {
    AppStateFixture app;
    CannedProcessTable canned;
    std::unique_ptr<AppStateHookServer> hooks;

    void SetUp() override {
        // The bridge's parent is this test, which the canned table makes a print child of Claude session
        // S-parent (pid 400).
        canned.processes[400] = {1, carriedEpoch, {"claude"}, {}};
        canned.processes[450] = {400, carriedEpoch, {"bash", "-c", "claude -p hi"}, {}};
        canned.processes[::getpid()] = {450,
                                        carriedEpoch + 5s,
                                        {"claude", "-p", "hi"},
                                        {{"CLAUDE_CODE_CHILD_SESSION", "1"},
                                         {"CLAUDE_CODE_SESSION_ID", "S-parent"},
                                         {"CLAUDE_PID", "400"}}};
        app.state->claudeChildren().setProcessFacts(canned.facts());
        SessionSnapshot& parent = app.addCard("S-parent");
        parent.source = "claude";
        parent.cliPid = 400;
        parent.cliStartTime = carriedEpoch;
        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }
    void TearDown() override { hooks.reset(); }
};

TEST_F(CarriedChildAskBridge, AllowingTheCarriedAskOnTheChildsCardReachesTheChildsBridge) {
    BridgeChild bridge({"--source", "claude"},
                       R"({"hook_event_name":"PermissionRequest","session_id":"S-child","tool_name":"Bash",)"
                       R"("tool_input":{"command":"touch made"},"tool_use_id":"tool-1","cwd":"/w"})");
    ASSERT_TRUE(pumpUntil(app.queue, [&] { return !app.state->permissions().empty() || bridge.exited(); }));
    ASSERT_EQ(app.state->permissions().size(), 1u) << bridge.standardOutput();
    EXPECT_EQ(PanelPromptAnswers::requestSessionId(app.state->permissions().front().event()), "S-parent");
    EXPECT_FALSE(app.state->cards().contains("S-child"));
    const std::string promptId = app.state->permissions().front().promptId();
    app.state->dismissPermissionPrompt();
    ASSERT_TRUE(app.state->dismissedPermissionSessionIds().contains("S-parent"));

    app.state->removeSession("S-parent", StatusRemovalReason::sessionEnded);
    app.queue.runPending();
    ASSERT_EQ(app.state->permissions().size(), 1u);
    EXPECT_EQ(PanelPromptAnswers::requestSessionId(app.state->permissions().front().event()), "S-child");
    EXPECT_EQ(app.state->permissions().front().promptId(), promptId);
    ASSERT_TRUE(app.state->cards().contains("S-child"));
    EXPECT_EQ(app.state->cards().at("S-child").status, AgentActivity::needsInput);
    EXPECT_TRUE(app.state->dismissedPermissionSessionIds().contains("S-child")) << "the dismissal moves too";
    EXPECT_FALSE(bridge.exited()) << "the child still waits";

    app.state->approvePermission(false, promptId);
    ASSERT_TRUE(pumpUntil(app.queue, [&] { return bridge.exited(); }));
    EXPECT_EQ(bridge.exitStatus(), 0);
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge.standardOutput();
    EXPECT_TRUE(app.state->permissions().empty());
}

} // namespace
} // namespace vidav::testing
