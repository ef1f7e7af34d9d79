#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace vidav::testing;

StatusInput bashResult(const std::string& callId, JSONValue response, std::string toolName = "Bash") {
    return hook("PostToolUse",
                {{"tool_name", toolName}, {"tool_use_id", callId}, {"tool_response", std::move(response)}});
}

StatusInput explicitLaunch(const std::string& callId, JSONValue input = JSONValue::object()) {
    input["run_in_background"] = "TRUE";
    return hook("PreToolUse", {{"tool_name", "Bash"}, {"tool_use_id", callId}, {"tool_input", input}});
}

StatusInput stopListing(JSONValue tasks) {
    return hook("Stop", {{"background_tasks", std::move(tasks)}});
}

std::vector<std::string> taskIds(const SessionSnapshot& session) {
    std::vector<std::string> ids;
    for (const BackgroundTask& task : session.backgroundTasks)
        ids.push_back(task.toolUseId + "/" + task.backgroundTaskId.value_or("-"));
    return ids;
}

TEST(StatusEngineLedger, ExplicitLaunchOpensOneEntryAndKeepsAStoppedSessionWorkingInTheBackground) {
    EngineHarness harness;
    runScript(harness,
              {{0, hook("UserPromptSubmit")}, {1, explicitLaunch(" t1 ")}, {2, explicitLaunch("t1")}});
    ASSERT_EQ(harness.session.backgroundTasks.size(), 1u);
    const BackgroundTask& task = harness.session.backgroundTasks.front();
    EXPECT_EQ(task.toolUseId, "t1");
    EXPECT_EQ(task.description, "background task");
    EXPECT_EQ(task.startedAt, atSecond(1));

    harness.feed(3, bashResult("t1", {{"backgroundTaskId", "b1"}}));
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t1/b1"});
    EXPECT_FALSE(harness.session.backgroundTasks.front().mintedFromPromotionProse);

    harness.feed(4, hook("Stop"));
    EXPECT_EQ(harness.session.status, AgentActivity::workingBackground);
}

TEST(StatusEngineLedger, LaunchFlagsAndDescriptions) {
    struct Case {
        std::string name;
        JSONValue input;
        std::optional<std::string> description; // absent: no entry
    };
    const std::vector<Case> cases = {
        {"a Boolean", {{"run_in_background", true}, {"description", "  serve docs\n"}}, "serve docs"},
        {"a number", {{"run_in_background", 1}, {"command", " npm run dev "}}, "npm run dev"},
        {"a blank description falls to the command",
         {{"run_in_background", "true"}, {"description", "  "}, {"command", "make"}},
         "make"},
        {"zero", {{"run_in_background", 0}}, std::nullopt},
        {"the word yes", {{"run_in_background", "yes"}}, std::nullopt},
        {"an object", {{"run_in_background", {{"on", true}}}}, std::nullopt},
        {"no flag", {{"command", "ls"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(
            1, hook("PreToolUse", {{"tool_name", "Bash"}, {"tool_use_id", "t1"}, {"tool_input", c.input}}));
        if (c.description) {
            ASSERT_EQ(harness.session.backgroundTasks.size(), 1u);
            EXPECT_EQ(harness.session.backgroundTasks.front().description, *c.description);
        } else {
            EXPECT_TRUE(harness.session.backgroundTasks.empty());
        }
    }

    EngineHarness withoutCallId;
    withoutCallId.feed(1, hook("PreToolUse", {{"tool_name", "Bash"},
                                              {"tool_use_id", "  "},
                                              {"tool_input", {{"run_in_background", true}}}}));
    EXPECT_TRUE(withoutCallId.session.backgroundTasks.empty());
}

TEST(StatusEngineLedger, TaskIdsAreReadFromShellProse) {
    struct Case {
        std::string name;
        std::string toolName;
        JSONValue response;
        std::optional<std::string> taskId;
    };
    const std::vector<Case> cases = {
        {"the running wording", "Bash", "Command running in background with ID: abc_1", "abc_1"},
        {"any case, any white space", "BASH", "RUNNING IN BACKGROUND WITH id:\n\t x-2.", "x-2"},
        {"no white space", "execute_command", "running in background with ID:q9", "q9"},
        {"the moved wording needs its parenthesis", "run_command",
         "moved to the background (ID: m1) and moved to the background (ID: m2", "m1"},
        {"an unclosed moved wording is no id", "Bash", "moved to the background (ID: m2 and more",
         std::nullopt},
        {"a later occurrence when the first has no id", "Bash",
         "running in background with ID: ! then running in background with ID: ok", "ok"},
        {"the running wording is tried first", "Bash",
         "moved to the background (ID: m1) ... running in background with ID: r1", "r1"},
        {"strings nested in maps and arrays",
         "Bash",
         {{"stdout", {{"lines", {"noise", "running in background with ID: deep"}}}}},
         "deep"},
        {"nested deeper than three levels is not read",
         "Bash",
         {{"a", {{"b", {{"c", {{"d", "running in background with ID: lost"}}}}}}}},
         std::nullopt},
        {"a non-shell tool's prose names no task", "Read", "running in background with ID: abc",
         std::nullopt},
        {"no id characters", "Bash", "running in background with ID: ***", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(1, bashResult("t2", c.response, c.toolName));
        if (c.taskId) {
            EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t2/" + *c.taskId});
            EXPECT_TRUE(harness.session.backgroundTasks.front().mintedFromPromotionProse);
        } else {
            EXPECT_TRUE(harness.session.backgroundTasks.empty());
        }
    }
}

TEST(StatusEngineLedger, ResponseContainersAreReadInOrderAndJoinedByLineFeeds) {
    // The wording spans the two containers only through the joining line feed, which counts as white space.
    EngineHarness harness;
    harness.feed(1, hook("PostToolUse", {{"tool_name", "bash"},
                                         {"tool_use_id", "t3"},
                                         {"output", "z9"},
                                         {"response", "running in background with ID:"}}));
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t3/z9"});

    EngineHarness fieldFirst;
    fieldFirst.feed(1, hook("PostToolUse", {{"tool_name", "Bash"},
                                            {"tool_use_id", "t4"},
                                            {"tool_response", "running in background with ID: prose"},
                                            {"toolResponse", {{"backgroundTaskId", " field "}}}}));
    EXPECT_EQ(taskIds(fieldFirst.session), std::vector<std::string>{"t4/field"});
    EXPECT_FALSE(fieldFirst.session.backgroundTasks.front().mintedFromPromotionProse);
}

TEST(StatusEngineLedger, LaunchResultsFillRemoveOrMoveEntries) {
    EngineHarness harness;
    harness.feed(1, explicitLaunch("t2"));
    harness.feed(2, bashResult("t2", "Command running in background with ID: abc_1"));
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t2/abc_1"});
    EXPECT_FALSE(harness.session.backgroundTasks.front().mintedFromPromotionProse)
        << "an explicit launch only gains its id";

    // A result without an id keeps an entry that has one and removes one that never got it.
    harness.feed(3, explicitLaunch("t1"));
    harness.feed(4, bashResult("t1", "done"));
    harness.feed(5, bashResult("t2", "done"));
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t2/abc_1"});

    // Another call naming the same task becomes its launch; the first sighting keeps its time.
    harness.feed(6, bashResult("t9", "running in background with ID: abc_1"));
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t9/abc_1"});
    EXPECT_EQ(harness.session.backgroundTasks.front().startedAt, atSecond(1));

    // A result without a call id mints the entry under the task id.
    harness.feed(7, hook("PostToolUseFailure",
                         {{"tool_name", "Bash"}, {"tool_response", {{"backgroundTaskId", "b7"}}}}));
    EXPECT_EQ(taskIds(harness.session), (std::vector<std::string>{"t9/abc_1", "b7/b7"}));
}

TEST(StatusEngineLedger, KillShellToolsRemoveTheTasksTheirResponseNames) {
    struct Case {
        std::string toolName;
        JSONValue response;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"KillShell", {{"message", "Successfully killed shell: b1 (sleep 100)"}}, {"t2/b2"}},
        {"killbash", "killed t2", {"t1/b1"}},
        {"Kill_Shell", {{"message", "killed b1 and b2"}}, {}},
        {"KillShell", "nothing by that id", {"t1/b1", "t2/b2"}},
        {"KillShell", "", {"t1/b1", "t2/b2"}},
        {"KillShell", "B1 differs in case", {"t1/b1", "t2/b2"}},
        {"Bash", "killed b1", {"t1/b1", "t2/b2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolName + ": " + c.response.dump());
        EngineHarness harness;
        harness.feed(1, bashResult("t1", {{"backgroundTaskId", "b1"}}));
        harness.feed(1, bashResult("t2", {{"backgroundTaskId", "b2"}}));
        harness.feed(2, bashResult("k1", c.response, c.toolName));
        EXPECT_EQ(taskIds(harness.session), c.left);
    }
}

TEST(StatusEngineLedger, TheLastRealTaskLeavingFinishesTheTurnUnlessThePaneShowsActivity) {
    struct Case {
        std::string name;
        std::optional<PaneStatus> pane;
        StatusInput removal;
        AgentActivity status;
    };
    const std::vector<Case> cases = {
        {"a completion envelope", std::nullopt,
         hook("UserPromptSubmit",
              {{"prompt", "<task-notification><task-id> b1 </task-id>done</task-notification>"}}),
         AgentActivity::working},
        {"a completed input", std::nullopt, StatusInput::ledgerTaskCompleted("b1"),
         AgentActivity::finishedFlare},
        {"a dead input by call id", PaneStatus::idle, StatusInput::ledgerTaskDead("t1"),
         AgentActivity::finishedFlare},
        {"an id no entry has", std::nullopt, StatusInput::ledgerTaskDead("zz"),
         AgentActivity::workingBackground},
        {"a working pane", PaneStatus::working, StatusInput::ledgerTaskDead("b1"),
         AgentActivity::workingBackground},
        {"a blocked pane", PaneStatus::blocked, StatusInput::ledgerTaskDead("b1"),
         AgentActivity::workingBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        runScript(harness, {{0, hook("UserPromptSubmit")},
                            {1, bashResult("t1", {{"backgroundTaskId", "b1"}})},
                            {2, hook("Stop")}});
        ASSERT_EQ(harness.session.status, AgentActivity::workingBackground);
        harness.session.witnessStatus = c.pane;
        harness.feed(3, c.removal);
        EXPECT_EQ(harness.session.status, c.status);
    }

    // The envelope wakes the agent for a turn of its own; that turn's end is then a plain finish.
    EngineHarness woken;
    runScript(woken, {{0, hook("UserPromptSubmit")},
                      {1, bashResult("t1", {{"backgroundTaskId", "b1"}})},
                      {2, hook("Stop")},
                      {3, hook("UserPromptSubmit",
                               {{"prompt", "<task-notification><tool-use-id>t1</tool-use-id>"}})}});
    EXPECT_TRUE(woken.session.backgroundTasks.empty());
    woken.feed(4, hook("Stop"));
    EXPECT_EQ(woken.session.status, AgentActivity::finishedFlare);
}

TEST(StatusEngineLedger, AnInterruptedTurnFinishesWithoutItsFlareWhenTheLastTaskLeaves) {
    EngineHarness harness;
    runScript(harness, {{0, hook("UserPromptSubmit")},
                        {1, bashResult("t1", {{"backgroundTaskId", "b1"}})},
                        {2, hook("Stop", {{"stop_reason", "interrupted"}})},
                        {3, StatusInput::ledgerTaskDead("b1")}});
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
    EXPECT_TRUE(harness.session.flareSuppressed);
}

TEST(StatusEngineLedger, MonitorsNeverKeepASessionWorking) {
    EngineHarness harness;
    runScript(harness,
              {{0, hook("UserPromptSubmit")},
               {1, bashResult("t1", {{"backgroundTaskId", "b1"}})},
               {1, bashResult("t2", {{"backgroundTaskId", "m1"}})},
               {2, hook("PostToolUse", {{"tool_name", "MONITOR"}, {"tool_response", {{"taskId", " m1 "}}}})},
               {3, hook("Stop")}});
    EXPECT_TRUE(harness.session.monitorTaskIds.contains("m1"));
    ASSERT_EQ(harness.session.backgroundTasks.size(), 2u);
    EXPECT_TRUE(harness.session.backgroundTasks.back().isMonitor);
    EXPECT_EQ(harness.session.status, AgentActivity::workingBackground);

    harness.feed(4, StatusInput::ledgerTaskCompleted("b1"));
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare)
        << "the monitor entry stays but counts for nothing";
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t2/m1"});

    // A monitor armed through its prose.
    EngineHarness prose;
    prose.feed(1, hook("PostToolUse",
                       {{"tool_name", "Monitor"}, {"tool_response", "Monitor started (task\tw_7) ok"}}));
    EXPECT_EQ(prose.session.monitorTaskIds, std::set<std::string>{"w_7"});
    prose.feed(
        2, hook("PostToolUse", {{"tool_name", "Monitor"}, {"tool_response", "Monitor started (taskw8)"}}));
    EXPECT_EQ(prose.session.monitorTaskIds, std::set<std::string>{"w_7"}) << "the pattern wants white space";
}

TEST(StatusEngineLedger, MonitorEventsRecordTheMonitorInsteadOfEndingIt) {
    EngineHarness harness;
    runScript(harness,
              {{0, hook("UserPromptSubmit")},
               {1, bashResult("t1", {{"backgroundTaskId", "b1"}})},
               {2, hook("Stop")},
               {3, hook("UserPromptSubmit",
                        {{"prompt", "<task-notification><task-id>b1</task-id><summary>Monitor event: \"log "
                                    "line\"</summary></task-notification>"}})}});
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t1/b1"});
    EXPECT_TRUE(harness.session.backgroundTasks.front().isMonitor);
    EXPECT_TRUE(harness.session.monitorTaskIds.contains("b1"));
}

TEST(StatusEngineLedger, EnvelopeValuesNeedBothMarkersAndText) {
    struct Case {
        std::string name;
        std::string prompt;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"no closing marker", "<task-notification><task-id>b1", {"t1/b1", "t2/b2"}},
        {"closing marker before the opening one",
         "<task-notification></task-id><task-id>b1",
         {"t1/b1", "t2/b2"}},
        {"only spaces", "<task-notification><task-id>   </task-id>", {"t1/b1", "t2/b2"}},
        {"the first pair counts", "<task-notification><task-id>b2</task-id><task-id>b1</task-id>", {"t1/b1"}},
        {"both tags", "<task-notification><task-id>b2</task-id><tool-use-id>t1</tool-use-id>", {}},
        {"not an envelope", "see <task-id>b1</task-id>", {"t1/b1", "t2/b2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(1, bashResult("t1", {{"backgroundTaskId", "b1"}}));
        harness.feed(1, bashResult("t2", {{"backgroundTaskId", "b2"}}));
        harness.feed(2, hook("UserPromptSubmit", {{"prompt", c.prompt}}));
        EXPECT_EQ(taskIds(harness.session), c.left);
    }
}

TEST(StatusEngineLedger, AProseEntrySurvivesOneRestatementThatOmitsIt) {
    EngineHarness harness;
    runScript(harness, {{0, hook("UserPromptSubmit")},
                        {1, bashResult("t1", "Command running in background with ID: abc_1")},
                        {2, stopListing(JSONValue::array())}});
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t1/abc_1"});
    EXPECT_TRUE(harness.session.backgroundTasks.front().survivedRestatement);
    EXPECT_EQ(harness.session.status, AgentActivity::workingBackground);

    runScript(harness, {{3, hook("UserPromptSubmit")}, {4, stopListing(JSONValue::array())}});
    EXPECT_TRUE(harness.session.backgroundTasks.empty());
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
}

TEST(StatusEngineLedger, ARestatementThatReportsATaskEndedRemovesItAtOnce) {
    // Grace is for a list that lags the prose; a list that names the task as finished does not lag.
    EngineHarness harness;
    runScript(harness, {{0, hook("UserPromptSubmit")},
                        {1, bashResult("t1", "Command running in background with ID: abc_1")},
                        {2, stopListing({{{"id", "abc_1"}, {"status", "completed"}}})}});
    EXPECT_TRUE(harness.session.backgroundTasks.empty());
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
}

TEST(StatusEngineLedger, ARestatementReplacesTheLedgerByTheAgentsList) {
    EngineHarness harness;
    harness.feed(1, bashResult("t1", {{"backgroundTaskId", "b1"}}));
    harness.feed(1, explicitLaunch("t5"));
    harness.feed(2, stopListing({{{"id", "b2"}, {"status", "running"}, {"description", " tail logs "}},
                                 {{"id", "b3"}, {"command", "npm start"}},
                                 {{"id", "b4"}, {"status", "running"}, {"type", "Monitor"}},
                                 {{"id", "b5"}, {"status", "failed"}},
                                 {{"id", ""}, {"status", "running"}},
                                 "not a map"}));
    EXPECT_EQ(taskIds(harness.session), (std::vector<std::string>{"t5/-", "b2/b2", "b3/b3", "b4/b4"}))
        << "b1 is gone; an entry without a task id stays";
    const auto& tasks = harness.session.backgroundTasks;
    EXPECT_TRUE(tasks[0].survivedRestatement);
    EXPECT_FALSE(tasks[1].survivedRestatement);
    EXPECT_EQ(tasks[1].description, "tail logs");
    EXPECT_EQ(tasks[2].description, "npm start");
    EXPECT_TRUE(tasks[3].isMonitor);
    EXPECT_EQ(harness.session.monitorTaskIds, std::set<std::string>{"b4"});

    // No list at all is no restatement.
    const auto before = harness.session.backgroundTasks;
    harness.feed(3, hook("Stop", {{"background_tasks", "b2"}}));
    EXPECT_EQ(harness.session.backgroundTasks, before);
}

TEST(StatusEngineLedger, ATaskLaunchedAndRestatedAsEndedInOneTurnLeavesNoBackgroundWork) {
    // The turn's own end must not see a task the agent already reported gone.
    EngineHarness harness;
    runScript(harness, {{0, hook("UserPromptSubmit")},
                        {1, explicitLaunch("t1")},
                        {2, bashResult("t1", {{"backgroundTaskId", "b1"}})},
                        {3, stopListing({{{"id", "b1"}, {"status", "killed"}}})}});
    EXPECT_TRUE(harness.session.backgroundTasks.empty());
    EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
}

TEST(StatusEngineLedger, ATaskSeenEndingBeforeItsLaunchReportNeverReturns) {
    // The host may see a quick task end (its process, its transcript line) before the hook that reports the
    // launch arrives; the late report must not leave the card working in the background for nothing.
    struct Case {
        std::string name;
        StatusInput end;
        StatusInput lateReport;
        bool launchFirst = false;
    };
    const std::vector<Case> cases = {
        {"dead by call id, then the result names the task", StatusInput::ledgerTaskDead("t1"),
         bashResult("t1", {{"backgroundTaskId", "b1"}}), true},
        {"completed by task id, then the prose names it", StatusInput::ledgerTaskCompleted("b1"),
         bashResult("t7", "running in background with ID: b1")},
        {"completed by task id, then the agent's list still runs it", StatusInput::ledgerTaskCompleted("b1"),
         stopListing({{{"id", "b1"}, {"status", "running"}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        if (c.launchFirst)
            harness.feed(1, explicitLaunch("t1"));
        runScript(harness, {{2, c.end}, {3, c.lateReport}});
        EXPECT_TRUE(harness.session.backgroundTasks.empty());
        harness.feed(4, hook("Stop"));
        EXPECT_EQ(harness.session.status, AgentActivity::finishedFlare);
    }

    // Other tasks are not affected.
    EngineHarness harness;
    runScript(harness,
              {{0, StatusInput::ledgerTaskDead("b1")}, {1, bashResult("t2", {{"backgroundTaskId", "b2"}})}});
    EXPECT_EQ(taskIds(harness.session), std::vector<std::string>{"t2/b2"});
}

} // namespace
} // namespace vidav
