// Cursor subagent cards folded, hidden or separated, and the dispatcher of the mode, on a real AppState.
#include "Tests/VidavTests/AppState/CodexSubsessionTestSupport.h"

#include "ZovirOrez/Status/CursorSubsessionRouter.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

const std::string kCursorParent = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

SessionSnapshot& cursorChild(AppStateFixture& app, const std::string& key, AgentActivity status) {
    SessionSnapshot& card = app.addCard(key, status);
    card.source = "cursor";
    card.cwd = "/w";
    card.transcriptPath = "/h/.cursor/projects/w/agent-transcripts/" + kCursorParent + "/" + key + ".jsonl";
    card.lastActivity = app.clock.now();
    return card;
}

TEST(CursorSubsessions, MergeMakesTheMissingParentFromAnActiveChildAndDropsRestingOnes) {
    CodexSubsessionFixture app;
    SessionSnapshot& working = cursorChild(app, "child-a", AgentActivity::working);
    working.currentTool = "Edit";
    cursorChild(app, "child-b", AgentActivity::idle).failure =
        FailureInfo{"boom", std::nullopt, app.clock.now()};
    SessionSnapshot& own = app.addCard(kCursorParent + "-own", AgentActivity::working);
    own.source = "cursor";
    own.transcriptPath = "/h/.cursor/projects/w/agent-transcripts/" + kCursorParent + "-own.jsonl";

    EXPECT_TRUE(app.state->cursorSubsessions().applyModeToKnownSessions());
    EXPECT_FALSE(app.state->cards().contains("child-a"));
    EXPECT_FALSE(app.state->cards().contains("child-b"));
    EXPECT_TRUE(app.state->cards().contains(kCursorParent + "-own")) << "a conversation of its own stays";
    const SessionSnapshot& parent = app.state->cards().at(kCursorParent);
    EXPECT_EQ(parent.providerSessionId, kCursorParent);
    EXPECT_EQ(parent.source, "cursor");
    EXPECT_EQ(parent.cwd, "/w");
    ASSERT_EQ(parent.subagents.size(), 1u);
    EXPECT_EQ(parent.subagents.at("child-a").agentType, "cursor-subagent");
    EXPECT_EQ(parent.subagents.at("child-a").currentTool, "Edit");
    EXPECT_EQ(parent.currentTool, "Agent");
    EXPECT_EQ(parent.toolDescription, "cursor-subagent");
    ASSERT_TRUE(parent.failure.has_value()) << "the resting child's failure moved on";
    EXPECT_EQ(app.state->activeSessionId(), kCursorParent);
}

TEST(CursorSubsessions, ClosedChildrenGoWithoutARowAndAreRecordedOnTheParent) {
    CodexSubsessionFixture app;
    cursorChild(app, "child-a", AgentActivity::working).closedSubagentIds = {"child-a"};
    EXPECT_TRUE(app.state->cursorSubsessions().applyModeToKnownSessions());
    EXPECT_FALSE(app.state->cards().contains("child-a"));
    const SessionSnapshot& parent = app.state->cards().at(kCursorParent);
    EXPECT_EQ(parent.status, AgentActivity::idle);
    EXPECT_TRUE(parent.subagents.empty());
    EXPECT_TRUE(parent.closedSubagentIds.contains("child-a"));
}

TEST(CursorSubsessions, AChildWithAnAskAndNoParentCardStays) {
    CodexSubsessionFixture app;
    cursorChild(app, "child-a", AgentActivity::needsInput);
    app.queuePermission("child-a", "ask-1");
    EXPECT_FALSE(app.state->cursorSubsessions().applyModeToKnownSessions());
    EXPECT_TRUE(app.state->cards().contains("child-a"));
}

TEST(CursorSubsessions, TheDispatcherRunsTheModesRowAndSavesOnlyWhenAskedAndChanged) {
    CodexSubsessionFixture app;
    SessionSnapshot& parent = app.addCard(kCursorParent, AgentActivity::working);
    parent.source = "cursor";
    // A separated child takes this transcript, whose folder names the parent it folds back into.
    parent.transcriptPath =
        "/h/.cursor/projects/w/agent-transcripts/" + kCursorParent + "/" + kCursorParent + ".jsonl";
    parent.currentTool = "Agent";
    parent.subagents.emplace("child-a", SubagentState("child-a", "cursor-subagent", app.clock.clock()));
    app.codexCard("P", "p1").subagents.emplace("c1", SubagentState("c1", "explorer", app.clock.clock()));

    app.settings.setValue("pluginSessionMode", "Hide");
    const auto refreshes = app.state->derivedStateRefreshCount();
    app.state->applyCurrentPluginSessionMode(true);
    EXPECT_EQ(app.state->derivedStateRefreshCount(), refreshes) << "an unknown mode does nothing";

    app.settings.setValue("pluginSessionMode", "separate");
    app.state->applyCurrentPluginSessionMode(false);
    EXPECT_TRUE(app.state->cards().contains("child-a")) << "the Cursor row became a card";
    EXPECT_TRUE(app.state->cards().contains("c1")) << "the Codex row became a card";
    EXPECT_EQ(app.state->cards().at(kCursorParent).currentTool, std::nullopt);
    EXPECT_FALSE(app.state->saveTimerArmed()) << "no save without persist";
    EXPECT_EQ(app.state->derivedStateRefreshCount(), refreshes + 1);

    app.state->applyCurrentPluginSessionMode(true);
    EXPECT_FALSE(app.state->saveTimerArmed()) << "nothing changed: no save";

    app.settings.setValue("pluginSessionMode", "hide");
    app.state->applyCurrentPluginSessionMode(true);
    EXPECT_FALSE(app.state->cards().contains("child-a"));
    EXPECT_TRUE(app.state->saveTimerArmed());
}

TEST(CursorSubsessions, ARoutedSubagentEventLandsOnItsParentAndTheDispatcherSeparatesAndFoldsItBack) {
    CodexSubsessionFixture app;
    const std::string folder = "/h/.cursor/projects/w/agent-transcripts/" + kCursorParent + "/";
    SessionSnapshot& parent = app.addCard(kCursorParent, AgentActivity::working);
    parent.source = "cursor";
    parent.cwd = "/w";
    // The separated child takes its parent's transcript, which is how a later merge finds its parent again.
    parent.transcriptPath = folder + kCursorParent + ".jsonl";
    parent.lastActivity = app.clock.now();

    JSONValue payload{{"hook_event_name", "preToolUse"},
                      {"session_id", "child-a"},
                      {"_source", "cursor"},
                      {"cwd", "/w"},
                      {"transcript_path", folder + "child-a.jsonl"},
                      {"tool_name", "Edit"}};
    const auto decision = CursorSubsessionRouter::decide(payload, "merge");
    ASSERT_NE(decision.merging(), nullptr);
    CursorSubsessionRouter::applyMerge(payload, decision.merging()->parentSessionId,
                                       decision.merging()->childSessionId);
    app.state->handleEvent(parseHookEvent(payload));
    EXPECT_FALSE(app.state->cards().contains("child-a"));
    ASSERT_TRUE(app.state->cards().at(kCursorParent).subagents.contains("child-a"));
    EXPECT_EQ(app.state->cards().at(kCursorParent).subagents.at("child-a").status, AgentActivity::working);

    app.settings.setValue("pluginSessionMode", "separate");
    app.state->applyCurrentPluginSessionMode(true);
    ASSERT_TRUE(app.state->cards().contains("child-a"));
    EXPECT_EQ(app.state->cards().at("child-a").source, "cursor");
    EXPECT_EQ(app.state->cards().at("child-a").status, AgentActivity::working);
    EXPECT_TRUE(app.state->cards().at(kCursorParent).subagents.empty());
    EXPECT_EQ(app.state->activeSessionId(), "child-a");
    EXPECT_TRUE(app.state->saveTimerArmed());

    app.settings.setValue("pluginSessionMode", "merge");
    app.state->applyCurrentPluginSessionMode(true);
    EXPECT_FALSE(app.state->cards().contains("child-a")) << "folded back onto the parent";
    ASSERT_TRUE(app.state->cards().at(kCursorParent).subagents.contains("child-a"));
    EXPECT_EQ(app.state->cards().at(kCursorParent).subagents.at("child-a").status, AgentActivity::working);
    EXPECT_EQ(app.state->activeSessionId(), kCursorParent);
}

} // namespace
} // namespace vidav::testing
