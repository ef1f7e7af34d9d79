#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace vidav::testing;

StatusInput children(std::set<std::string> waiting, bool working) {
    return StatusInput::childTasksObserved(ChildTaskObservation{std::move(waiting), working});
}

TEST(StatusEngineChildTasks, WaitsOpenInAscendingOrderAndTrackTheEpisode) {
    EngineHarness harness;
    harness.feed(1, children({"child-task:c", "child-task:a", "child-task:b"}, false));
    EXPECT_EQ(promptIds(harness.session),
              (std::vector<std::string>{"child-task:a", "child-task:b", "child-task:c"}));
    EXPECT_EQ(harness.session.openPrompts.front().origin, PromptOrigin::childTask);
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
    EXPECT_TRUE(harness.session.childTaskRunning) << "the parent was at rest";

    // A wait that ends is removed; the one still waiting keeps its place.
    harness.feed(2, children({"child-task:b"}, false));
    EXPECT_EQ(promptIds(harness.session), std::vector<std::string>{"child-task:b"});
    EXPECT_EQ(harness.session.status, AgentActivity::needsInput);
}

TEST(StatusEngineChildTasks, AWaitTheUserDismissedIsNotRaisedAgainWhileItLasts) {
    EngineHarness harness;
    runScript(harness, {{1, children({"child-task:a"}, false)}, {2, StatusInput::needsYouDismissed()}});
    EXPECT_TRUE(harness.session.dismissedChildTaskWaits.contains("child-task:a"));
    harness.feed(3, children({"child-task:a"}, false));
    EXPECT_TRUE(harness.session.openPrompts.empty());

    harness.feed(4, children({}, false));
    EXPECT_TRUE(harness.session.dismissedChildTaskWaits.empty());
    harness.feed(5, children({"child-task:a"}, false));
    EXPECT_EQ(promptIds(harness.session), std::vector<std::string>{"child-task:a"});
}

TEST(StatusEngineChildTasks, AnEndedWaitMovesTheParentOnByWhatStillRuns) {
    struct Case {
        std::string name;
        bool childWorks;
        bool subagent;
        bool backgroundWork;
        bool stalled;
        AgentActivity status;
        bool childTaskRunning;
    };
    const std::vector<Case> cases = {
        {"a child still works", true, false, false, false, AgentActivity::working, true},
        {"a subagent works", false, true, false, false, AgentActivity::working, false},
        {"background work", false, false, true, false, AgentActivity::workingBackground, true},
        {"nothing runs: idle, no flare", false, false, false, false, AgentActivity::idle, true},
        {"a usage-limit stall", true, false, false, true, AgentActivity::idle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(1, children({"child-task:a"}, false));
        if (c.subagent) {
            addSubagent(harness.session, "s", AgentActivity::working);
            harness.session.subagents.at("s").lastEventAt = atSecond(1);
        }
        if (c.backgroundWork)
            harness.session.backgroundTasks.push_back(BackgroundTask{.toolUseId = "t1"});
        if (c.stalled)
            harness.session.limitStall = LimitStall::make("rate_limit", "limit", std::nullopt, kScriptStart,
                                                          LimitStall::Source::transcript);
        harness.feed(2, children({}, c.childWorks));
        EXPECT_TRUE(harness.session.openPrompts.empty());
        EXPECT_EQ(harness.session.status, c.status);
        EXPECT_EQ(harness.session.childTaskRunning, c.childTaskRunning);
    }

    // An unseen failure keeps the parent asking.
    EngineHarness failed;
    runScript(failed, {{1, children({"child-task:a"}, false)},
                       {2, StatusInput::failureDetected({"api error", std::nullopt, atSecond(2)}, false)},
                       {3, children({}, true)}});
    EXPECT_EQ(failed.session.status, AgentActivity::needsInput);
}

TEST(StatusEngineChildTasks, AnEpisodeOfChildWorkEndsIdleNeverInTheFlare) {
    EngineHarness harness;
    harness.feed(1, children({}, true));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    EXPECT_TRUE(harness.session.childTaskRunning);
    harness.feed(2, children({}, true));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    harness.feed(3, children({}, false));
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
    EXPECT_FALSE(harness.session.childTaskRunning);

    // The parent's own turn is not ended by its children.
    EngineHarness own;
    runScript(own, {{0, hook("UserPromptSubmit")}, {1, children({}, false)}, {2, children({}, false)}});
    EXPECT_EQ(own.session.status, AgentActivity::working);

    // Child work that starts while the parent runs becomes an episode that ends the parent's run with it.
    EngineHarness started;
    runScript(started, {{0, hook("UserPromptSubmit")}, {1, children({}, true)}, {2, children({}, false)}});
    EXPECT_EQ(started.session.status, AgentActivity::idle);

    // A resting parent with an unseen failure is not pulled into work.
    EngineHarness failed;
    runScript(failed, {{0, StatusInput::failureDetected({"api error", std::nullopt, kScriptStart}, false)},
                       {1, StatusInput::failureAcknowledged()}});
    failed.session.failureAcknowledged = false;
    failed.feed(2, children({}, true));
    EXPECT_EQ(failed.session.status, AgentActivity::idle);
}

TEST(StatusEngineChildTasks, TheLastHookedChildEndingRestsTheParent) {
    EngineHarness harness;
    runScript(harness, {{1, StatusInput::childTaskWorked("c1")}, {1, StatusInput::childTaskWorked("c2")}});
    ASSERT_EQ(harness.session.status, AgentActivity::working);
    harness.feed(2, StatusInput::childTaskEnded("c1"));
    EXPECT_EQ(harness.session.status, AgentActivity::working);
    harness.feed(3, StatusInput::childTaskEnded("c2"));
    EXPECT_EQ(harness.session.status, AgentActivity::idle);
    EXPECT_FALSE(harness.session.childTaskRunning);

    // While the census still sees a child working, only the set changes.
    EngineHarness observed;
    runScript(observed, {{1, StatusInput::childTaskWorked("c1")},
                         {1, children({}, true)},
                         {2, StatusInput::childTaskEnded("c1")}});
    EXPECT_TRUE(observed.session.childTaskEpisodeChildren.empty());
    EXPECT_TRUE(observed.session.childTaskRunning);
    EXPECT_EQ(observed.session.status, AgentActivity::working);

    // Background work keeps the parent's card running when the episode ends.
    EngineHarness background;
    background.feed(1, StatusInput::childTaskWorked("c1"));
    background.session.backgroundTasks.push_back(BackgroundTask{.toolUseId = "t1"});
    background.feed(2, StatusInput::childTaskEnded("c1"));
    EXPECT_FALSE(background.session.childTaskRunning);
    EXPECT_EQ(background.session.status, AgentActivity::working);
}

} // namespace
} // namespace vidav
