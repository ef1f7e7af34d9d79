// The summary of all cards that the collapsed zidize shows, and the small readers over the card set.
#include "AppStateTestSupport.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"
#include "Vidav/Subsessions/SubagentRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::AppStateFixture;

TEST(AppStateSummaryTests, HiddenCardsCountInNoneOfTheSummary) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("working", AgentActivity::working);
    fixture.addCard("asking", AgentActivity::needsInput);
    fixture.visibility->hidden = {"asking"};
    state.driverRefresh();
    EXPECT_EQ(state.status(), AgentActivity::working);
    EXPECT_EQ(state.activeSessionCount(), 1);
    EXPECT_EQ(state.totalSessionCount(), 1);
    EXPECT_EQ(state.witnessSessionCountSeen(), 2) << "hidden cards are still cards";

    fixture.visibility->hidden.clear();
    state.driverRefresh();
    EXPECT_EQ(state.status(), AgentActivity::needsInput);
    EXPECT_EQ(state.totalSessionCount(), 2);
}

TEST(AppStateSummaryTests, ARefreshThatChangesNothingTellsNobody) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a", AgentActivity::working);
    state.refreshDerivedState(fixture.clock.clock()());
    const auto first = fixture.drainTold();
    EXPECT_NE(std::find(first.begin(), first.end(), AppStateField::status), first.end());
    state.refreshDerivedState(fixture.clock.clock()());
    EXPECT_TRUE(fixture.drainTold().empty());
    EXPECT_EQ(state.derivedStateRefreshCount(), 2u);
}

TEST(AppStateSummaryTests, ARefreshPrunesProbesOfGoneCardsAndOnlyTheLiveStateRunsObservers) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    state.gitFacts().setCompletedCwd("a", "/a");
    state.gitFacts().setCompletedCwd("gone", "/gone");
    state.driverRefresh();
    EXPECT_EQ(state.gitFacts().completedCwds(), (std::map<std::string, std::string>{{"a", "/a"}}));
    EXPECT_EQ(state.completedGitProbeCwd("a"), "/a");
    EXPECT_EQ(state.completedGitProbeCwd("gone"), std::nullopt);
    EXPECT_EQ(fixture.visibility->observerRuns, 1);

    state.setSharesProcessState(false);
    state.driverRefresh();
    EXPECT_EQ(fixture.visibility->observerRuns, 1) << "a preview runs no observer";
    EXPECT_EQ(state.derivedStateRefreshCount(), 2u);
}

TEST(AppStateSummaryTests, HeldAsksAndSubagentProjectionsAreReadOffTheCards) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.queuePermission(std::nullopt, "p");
    fixture.queueQuestion("q", "q1");
    EXPECT_TRUE(state.holdsHeldAsks("default"));
    EXPECT_TRUE(state.holdsHeldAsks("q"));
    EXPECT_FALSE(state.holdsHeldAsks("other"));

    fixture.addCard("agent").currentTool = "Agent";
    fixture.addCard("bash").currentTool = "Bash";
    state.updateSessions([](SessionMap& sessions) { sessions.at("agent").toolDescription = "launch"; });
    SubagentRows::clearAgentLine(state.cardStore(), "agent");
    SubagentRows::clearAgentLine(state.cardStore(), "bash");
    SubagentRows::clearAgentLine(state.cardStore(), "nobody");
    EXPECT_FALSE(state.cards().at("agent").currentTool);
    EXPECT_FALSE(state.cards().at("agent").toolDescription);
    EXPECT_EQ(state.cards().at("bash").currentTool, "Bash");
}

TEST(AppStateSummaryTests, ARoundEdgePlaysOnceForAHumanTurnOfAShownCard) {
    struct Case {
        const char* name;
        std::string eventName;
        AgentActivity status;
        bool startedByHuman;
        bool hidden;
        bool plays;
    };
    const std::vector<Case> cases{
        {"working after Stop", "Stop", AgentActivity::working, true, false, true},
        {"background after a round", "TaskRoundComplete", AgentActivity::workingBackground, true, false,
         true},
        {"finished", "Stop", AgentActivity::finishedFlare, true, false, false},
        {"agent's own turn", "Stop", AgentActivity::working, false, false, false},
        {"hidden", "Stop", AgentActivity::working, true, true, false},
        {"not a round event", "PostToolUse", AgentActivity::working, true, false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AppStateFixture fixture;
        fixture.addCard("s", testCase.status).turnStartedByHuman = testCase.startedByHuman;
        if (testCase.hidden)
            fixture.visibility->hidden = {"s"};
        const HookEvent event =
            testing::parseHookEvent({{"hook_event_name", testCase.eventName}, {"session_id", "s"}});
        fixture.state->driverEventDone(event, "s", testCase.eventName);
        EXPECT_EQ(fixture.sounds->played, testCase.plays ? std::vector<std::string>{"Vidav.RoundComplete"}
                                                         : std::vector<std::string>{});
        EXPECT_EQ(fixture.state->derivedStateRefreshCount(), 1u);
    }
}

} // namespace
} // namespace vidav
