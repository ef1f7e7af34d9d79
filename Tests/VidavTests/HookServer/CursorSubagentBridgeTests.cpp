// A Cursor subagent's hook through the real bridge and the real server into a real AppState: folded onto the
// parent conversation's card, or hidden, as "pluginSessionMode" says.
#include "HookServerHarness.h"

#include "Tests/VidavTests/AppState/AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav::testing {
namespace {

const std::string kParent = "5b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9";
const std::string kFolder = "/home/dev/.cursor/projects/w/agent-transcripts/" + kParent + "/";

struct CursorSubagentBridge : ::testing::Test {
    AppStateFixture app;
    std::unique_ptr<AppStateHookServer> hooks;

    void SetUp() override {
        SessionSnapshot& parent = app.addCard(kParent, AgentActivity::working);
        parent.source = "cursor";
        parent.cwd = "/w";
        parent.transcriptPath = kFolder + kParent + ".jsonl";
        parent.lastActivity = app.clock.now();
        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }
    void TearDown() override { hooks.reset(); }

    /// Runs the bridge as Cursor's hook runs it, for an event of the subagent `child`; its output.
    std::string childEvent(const std::string& child, const std::string& name) {
        BridgeChild bridge({"--source", "cursor"}, R"({"hook_event_name":")" + name +
                                                       R"(","conversation_id":")" + child +
                                                       R"(","session_id":")" + child +
                                                       R"(","cwd":"/w","prompt":"look around",)"
                                                       R"("transcript_path":")" +
                                                       kFolder + child + R"(.jsonl"})");
        EXPECT_TRUE(pumpUntil(app.queue, [&] { return bridge.exited(); }));
        EXPECT_EQ(bridge.exitStatus(), 0);
        app.queue.runPending();
        return bridge.standardOutput();
    }
};

TEST_F(CursorSubagentBridge, MergeFoldsTheChildsPromptOntoItsParentsCardAsARow) {
    app.settings.setValue("pluginSessionMode", "merge");
    childEvent("child-a", "beforeSubmitPrompt");
    EXPECT_FALSE(app.state->cards().contains("child-a")) << "no card of its own";
    const SessionSnapshot& parent = app.state->cards().at(kParent);
    ASSERT_TRUE(parent.subagents.contains("child-a"));
    EXPECT_EQ(parent.subagents.at("child-a").agentType, "cursor-subagent");
    EXPECT_EQ(parent.subagents.at("child-a").status, AgentActivity::working);
    EXPECT_EQ(parent.transcriptPath, kFolder + kParent + ".jsonl") << "the parent keeps its own transcript";
}

TEST_F(CursorSubagentBridge, HideAnswersTheChildAtOnceAndTouchesNoCard) {
    app.settings.setValue("pluginSessionMode", "hide");
    childEvent("child-a", "beforeSubmitPrompt");
    EXPECT_FALSE(app.state->cards().contains("child-a"));
    EXPECT_TRUE(app.state->cards().at(kParent).subagents.empty());
}

TEST_F(CursorSubagentBridge, SeparateLeavesTheChildItsOwnCard) {
    app.settings.setValue("pluginSessionMode", "separate");
    childEvent("child-a", "beforeSubmitPrompt");
    ASSERT_TRUE(app.state->cards().contains("child-a"));
    EXPECT_EQ(app.state->cards().at("child-a").source, "cursor");
    EXPECT_TRUE(app.state->cards().at(kParent).subagents.empty());
}

} // namespace
} // namespace vidav::testing
