#include "EventReducerTestSupport.h"

#include "ZovirOrez/Status/EventReducer.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono;
using testing::countOf;
using testing::kReducerT0;

/// A parent card "s" whose events come from subagents.
class EventReducerSubagentsTest : public testing::EventReducerTest {
protected:
    /// Reduces the event `name` of subagent `agentId` of the card "s".
    std::vector<SideEffect> fromSubagent(const std::string& agentId, JSONValue payload,
                                         std::string_view name) {
        payload["agent_id"] = agentId;
        return reduce(std::move(payload), name);
    }
    SubagentState& row(const std::string& agentId) { return card().subagents.at(agentId); }
    /// The parent mid-turn, working with no tool of its own.
    void promptParent(JSONValue extra = JSONValue::object()) {
        extra["prompt"] = "go";
        extra["cwd"] = "/p";
        reduce(std::move(extra), "UserPromptSubmit");
    }
    void openPermission(const std::string& id) {
        (void)engine.apply(StatusInput::promptOpened(
                               OpenPrompt{id, PromptKind::permission, PromptOrigin::socket, clock.now()}),
                           card());
    }
    /// Lets the engine's tick reap the subagents silent for `silence`. A second subagent that has just
    /// spoken keeps the turn running, so the tick records the deaths without settling the turn.
    void reapSilentSubagents(Duration silence) {
        clock.advance(silence);
        fromSubagent("keeper", {{"agent_type", "Plan"}}, "AfterAgentResponse");
        (void)engine.apply(StatusInput::tick("s"), card());
    }
};

TEST_F(EventReducerSubagentsTest, StartWithoutTypeShowsAnAgentOnTheRestingParent) {
    reduce({{"cwd", "/p"}}, "SessionStart");
    ASSERT_TRUE(card().isAtRest());
    clock.advance(seconds{5});
    for (const JSONValue& payload : {JSONValue::object(), JSONValue{{"agent_type", "  "}}}) {
        const auto effects = fromSubagent("a1", payload, "SubagentStart");
        EXPECT_EQ(effects, std::vector<SideEffect>{SideEffect::setActiveSession("s")})
            << "no sound, no monitor";
        EXPECT_EQ(row("a1").agentType, "Agent");
        EXPECT_EQ(row("a1").status, AgentActivity::working);
        EXPECT_EQ(card().status, AgentActivity::working);
        EXPECT_EQ(card().currentTool, EventReducer::agentToolLine);
        EXPECT_EQ(card().toolDescription, "Agent");
        EXPECT_EQ(card().lastActivity, kReducerT0 + seconds{5});
    }
    fromSubagent("a2", {{"agentType", "Plan"}}, "SubagentStart");
    EXPECT_EQ(row("a2").agentType, "Plan");
    EXPECT_EQ(card().toolDescription, "Agent") << "a parent already showing a subagent keeps its line";
}

TEST_F(EventReducerSubagentsTest, RepeatedStartRestartsTheSubagent) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    fromSubagent("a1", {{"tool_name", "Grep"}}, "PreToolUse");
    clock.advance(seconds{40});
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    EXPECT_EQ(row("a1").startTime, kReducerT0 + seconds{40});
    EXPECT_EQ(row("a1").currentTool, std::nullopt);
}

TEST_F(EventReducerSubagentsTest, ParentWithAToolOfItsOwnKeepsItsLine) {
    promptParent();
    reduce({{"tool_name", "Task"}}, "PreToolUse");
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    EXPECT_EQ(card().currentTool, "Task");
    EXPECT_EQ(card().activeSubagentCount(), 1);
}

TEST_F(EventReducerSubagentsTest, ToolCallsLandInTheParentsHistoryWithTheAgentType) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}, {"tool_name", "Grep"}}, "PreToolUse");
    EXPECT_EQ(row("a1").agentType, "Explore") << "a first tool start opens the row";
    EXPECT_EQ(row("a1").currentTool, "Grep");
    EXPECT_EQ(card().currentTool, std::nullopt) << "the parent's line is its own";
    const auto effects = fromSubagent("a1", {{"tool_name", "Other"}}, "PostToolUse");
    EXPECT_TRUE(effects.empty());
    ASSERT_EQ(card().toolHistory.size(), 1u);
    EXPECT_EQ(card().toolHistory[0].tool, "Grep");
    EXPECT_EQ(card().toolHistory[0].agentType, "Explore");
    EXPECT_TRUE(card().toolHistory[0].success);
    EXPECT_EQ(row("a1").currentTool, std::nullopt);

    fromSubagent("a1", {{"tool_name", "Grep"}}, "PostToolUse");
    EXPECT_EQ(card().totalToolCallCount, 1) << "no call without its start";

    fromSubagent("a1", {{"tool_name", "Bash"}}, "PreToolUse");
    fromSubagent("a1", {{"tool_name", "Bash"}}, "PostToolUseFailure");
    ASSERT_EQ(card().toolHistory.size(), 2u);
    EXPECT_FALSE(card().toolHistory[1].success);
    EXPECT_EQ(card().toolHistory[1].agentType, "Explore");
}

TEST_F(EventReducerSubagentsTest, HistoryCapDropsTheOldestAndZeroKeepsNone) {
    struct Case {
        int cap;
        std::vector<std::string> kept;
    };
    for (const Case& c : {Case{0, {}}, Case{3, {"t2", "t3", "t4"}}}) {
        sessions.clear();
        maxHistory = c.cap;
        promptParent();
        for (const char* tool : {"t1", "t2", "t3", "t4"}) {
            fromSubagent("a1", {{"tool_name", tool}}, "PreToolUse");
            fromSubagent("a1", {}, "PostToolUse");
        }
        std::vector<std::string> kept;
        for (const ToolHistoryEntry& entry : card().toolHistory)
            kept.push_back(entry.tool);
        EXPECT_EQ(kept, c.kept) << c.cap;
        EXPECT_EQ(card().totalToolCallCount, 4) << c.cap;
    }
}

TEST_F(EventReducerSubagentsTest, AfterItsStopASubagentsEventsChangeNothing) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    fromSubagent("a1", {}, "SubagentStop");
    EXPECT_TRUE(card().subagents.empty());
    EXPECT_TRUE(card().closedSubagentIds.contains("a1"));

    const SessionMap before = sessions;
    clock.advance(seconds{60});
    for (const char* name :
         {"PreToolUse", "PostToolUse", "UserPromptSubmit", "Notification", "AfterAgentResponse"}) {
        EXPECT_TRUE(fromSubagent("a1", {{"tool_name", "Bash"}, {"message", "hi"}}, name).empty()) << name;
        EXPECT_EQ(sessions, before) << name << ": not even the last activity";
    }

    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    EXPECT_EQ(row("a1").status, AgentActivity::working) << "a new start brings it back";
    EXPECT_FALSE(card().closedSubagentIds.contains("a1"));
}

TEST_F(EventReducerSubagentsTest, LastStopClearsTheAgentLineButNotAParentsTool) {
    struct Case {
        std::string tool;
        std::optional<std::string> after;
    };
    for (const Case& c : {Case{"Agent", std::nullopt}, Case{"Bash", "Bash"}}) {
        sessions.clear();
        promptParent();
        fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
        fromSubagent("a2", {{"agent_type", "Plan"}}, "SubagentStart");
        card().currentTool = c.tool;
        fromSubagent("a1", {}, "Stop");
        EXPECT_EQ(card().currentTool, c.tool) << "a2 still runs";
        const auto effects = fromSubagent("a2", {{"stop_reason", "interrupted"}}, "Stop");
        EXPECT_EQ(card().currentTool, c.after) << c.tool;
        EXPECT_EQ(card().status, AgentActivity::working) << "a subagent's stop never ends the parent's turn";
        EXPECT_FALSE(card().interrupted);
        EXPECT_TRUE(effects.empty()) << "no completion";
    }
}

TEST_F(EventReducerSubagentsTest, QuestionReplacesTheParentsPermissionPrompts) {
    struct Case {
        JSONValue extra;
        std::string promptId;
    };
    const std::vector<Case> cases{{JSONValue::object(), "legacy:question:s"},
                                  {JSONValue{{"tool_use_id", "toolu_9"}}, "toolu_9"}};
    for (const Case& c : cases) {
        sessions.clear();
        promptParent();
        fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
        openPermission("conn:1");
        openPermission("conn:2");
        JSONValue payload = c.extra;
        payload["message"] = "Which file?";
        payload["question"] = "Which file?";
        const auto effects = fromSubagent("a1", payload, "Notification");
        ASSERT_EQ(card().openPrompts.size(), 1u) << c.promptId;
        EXPECT_EQ(card().openPrompts[0].id, c.promptId);
        EXPECT_EQ(card().openPrompts[0].kind, PromptKind::question);
        EXPECT_EQ(card().status, AgentActivity::needsInput);
        EXPECT_EQ(row("a1").status, AgentActivity::needsInput);
        EXPECT_EQ(row("a1").toolDescription, "Which file?");
        EXPECT_EQ(effects, std::vector<SideEffect>{SideEffect::setActiveSession("s")});
    }
}

TEST_F(EventReducerSubagentsTest, NotificationWithoutQuestionWakesOnlyARestingParent) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    const SessionSnapshot before = card();
    clock.advance(seconds{9});
    fromSubagent("a1", {{"message", "Reading files"}}, "Notification");
    EXPECT_EQ(card().toolDescription, "Reading files");
    EXPECT_EQ(row("a1").toolDescription, "Reading files");
    EXPECT_EQ(row("a1").lastEventAt, kReducerT0 + seconds{9});
    SessionSnapshot expected = before;
    expected.toolDescription = "Reading files";
    expected.lastActivity = kReducerT0 + seconds{9};
    expected.subagents.at("a1") = row("a1");
    EXPECT_EQ(card(), expected) << "only times and descriptions change";

    card().status = AgentActivity::idle; // put to rest while the row lingers
    fromSubagent("a1", {}, "Notification");
    EXPECT_EQ(card().status, AgentActivity::working);
}

TEST_F(EventReducerSubagentsTest, SubagentNeverMovesAWaitingParent) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    openPermission("conn:1");
    for (const char* name :
         {"PreToolUse", "UserPromptSubmit", "AfterAgentResponse", "Notification", "SubagentStart"}) {
        fromSubagent("a1", {{"tool_name", "Bash"}, {"prompt", "x"}}, name);
        EXPECT_EQ(card().status, AgentActivity::needsInput) << name;
        ASSERT_EQ(card().openPrompts.size(), 1u) << name;
    }
}

TEST_F(EventReducerSubagentsTest, ClosedSubagentReopensOnAPromptOnlyForCursor) {
    struct Case {
        const char* name;
        JSONValue parent;
        JSONValue prompt;
        bool reopens;
    };
    const std::vector<Case> cases{
        {"cursor card", {{"_source", "cursor"}}, JSONValue::object(), true},
        {"flagged child", JSONValue::object(), {{"_cursor_subagent", true}}, true},
        {"cursor payload", JSONValue::object(), {{"source", "cursor-cli"}}, true},
        {"claude", JSONValue::object(), JSONValue::object(), false},
        {"claude payload on cursor card", {{"_source", "cursor"}}, {{"_source", "claude"}}, false},
    };
    for (const Case& c : cases) {
        sessions.clear();
        promptParent(c.parent);
        fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
        fromSubagent("a1", {}, "SubagentStop");
        JSONValue prompt = c.prompt;
        prompt["prompt"] = "continue";
        fromSubagent("a1", prompt, "UserPromptSubmit");
        EXPECT_EQ(card().subagents.contains("a1"), c.reopens) << c.name;
        EXPECT_EQ(card().closedSubagentIds.contains("a1"), !c.reopens) << c.name;
    }
}

TEST_F(EventReducerSubagentsTest, SubagentPromptShowsItOnTheParentButNeverItsPrompt) {
    promptParent();
    const auto effects =
        fromSubagent("a1", {{"agent_type", "Explore"}, {"prompt", "search"}}, "UserPromptSubmit");
    EXPECT_EQ(card().currentTool, EventReducer::agentToolLine);
    EXPECT_EQ(card().toolDescription, "Explore");
    EXPECT_EQ(card().lastUserPrompt, "go");
    EXPECT_EQ(effects, std::vector<SideEffect>{SideEffect::setActiveSession("s")});
}

TEST_F(EventReducerSubagentsTest, LatePostToolUseRestoresAReapedSubagent) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    fromSubagent("a1", {{"tool_name", "Grep"}}, "PreToolUse");
    reapSilentSubagents(engine.constants().subagentMidToolPruneThreshold + seconds{1});
    ASSERT_TRUE(card().reapedSubagentDeaths.contains("a1"));
    ASSERT_EQ(card().recordedSubagentDeaths.size(), 1u);

    fromSubagent("a1", {{"agent_type", "Other"}, {"tool_name", "Grep"}}, "PostToolUse");
    ASSERT_TRUE(card().subagents.contains("a1"));
    EXPECT_EQ(row("a1").agentType, "Explore") << "the recorded type";
    EXPECT_EQ(row("a1").status, AgentActivity::working);
    EXPECT_EQ(card().totalToolCallCount, 0) << "the restored row has no tool to record";
    EXPECT_TRUE(card().reapedSubagentDeaths.empty());
    EXPECT_TRUE(card().recordedSubagentDeaths.empty()) << "the death is withdrawn";
    EXPECT_FALSE(card().closedSubagentIds.contains("a1"));
}

TEST_F(EventReducerSubagentsTest, LateStopWithdrawsTheDeathAndClosesCleanly) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    reapSilentSubagents(engine.constants().subagentPruneThreshold + seconds{1});
    ASSERT_TRUE(card().reapedSubagentDeaths.contains("a1"));
    fromSubagent("a1", {}, "SubagentStop");
    EXPECT_TRUE(card().reapedSubagentDeaths.empty());
    EXPECT_TRUE(card().recordedSubagentDeaths.empty());
    EXPECT_TRUE(card().closedSubagentIds.contains("a1"));
    EXPECT_FALSE(card().subagents.contains("a1"));
}

TEST_F(EventReducerSubagentsTest, StartOfAReapedSubagentKeepsTheDeathsReason) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    reapSilentSubagents(engine.constants().subagentPruneThreshold + seconds{1});
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    EXPECT_TRUE(card().reapedSubagentDeaths.empty());
    EXPECT_EQ(card().recordedSubagentDeaths.size(), 1u);
    EXPECT_TRUE(card().subagents.contains("a1"));
}

TEST_F(EventReducerSubagentsTest, OtherNamesGoOnAsTheParentsOwnEvents) {
    promptParent();
    fromSubagent("a1", {{"agent_type", "Explore"}}, "SubagentStart");
    const auto effects = fromSubagent("a1", {}, "PreCompact");
    EXPECT_EQ(card().toolDescription, EventReducer::compactingDescription);
    EXPECT_EQ(countOf<SideEffect::PlaySound>(effects), 1);
}

TEST_F(EventReducerSubagentsTest, HoldingTheParentDropsItsAgentListMark) {
    promptParent();
    engine.applyTurnEnd(card(), false);
    card().claudeAgentListOnly = true;
    fromSubagent("a1", {}, "AfterAgentResponse");
    EXPECT_FALSE(card().claudeAgentListOnly);
    EXPECT_EQ(card().status, AgentActivity::working);
}

TEST_F(EventReducerSubagentsTest, FoldedChildWorksAsTheParentsChildTask) {
    reduce({{"cwd", "/p"}}, "SessionStart");
    fromSubagent("a1", {{"_folded_child", true}, {"_folded_child_session", "child-1"}}, "SubagentStart");
    EXPECT_EQ(card().status, AgentActivity::working);
    EXPECT_TRUE(card().childTaskRunning);
    EXPECT_TRUE(card().childTaskEpisodeChildren.contains("child-1"));
}

} // namespace
} // namespace vidav
