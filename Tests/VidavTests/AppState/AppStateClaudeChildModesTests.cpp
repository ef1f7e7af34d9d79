// The child-session mode applied to the Claude cards already shown, the child rows that leave their parents
// in "separate" and "hide", and which child cards count as orphans.
#include "AppStateTestSupport.h"
#include "CannedProcessFacts.h"
#include "Vidav/Codex/CodexExecChildChannel.h"

#include "ChildProcess.h"
#include "TestSupport.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

const TimePoint modesEpoch = kAppStateStart - 1h;

struct ClaudeChildModeTest : ::testing::Test, AppStateFixture {
    CannedProcessTable canned;
    std::map<std::int32_t, CannedProcess>& table = canned.processes;

    ClaudeChildModeTest() {
        state->claudeChildren().setProcessFacts(canned.facts());
        // Claude session S-parent at pid 400 runs a shell (450) that runs a print child (500).
        table[400] = {1, modesEpoch, {"claude"}, {}};
        table[450] = {400, modesEpoch, {"bash", "-c", "claude -p hi"}, {}};
        table[500] = {450,
                      modesEpoch + 5s,
                      {"claude", "-p", "hi"},
                      {{"CLAUDE_CODE_CHILD_SESSION", "1"},
                       {"CLAUDE_CODE_SESSION_ID", "S-parent"},
                       {"CLAUDE_PID", "400"}}};
        claudeCard("S-parent", 400, modesEpoch);
    }
    SessionSnapshot& claudeCard(const std::string& key, std::int32_t pid, std::optional<TimePoint> start,
                                AgentActivity status = AgentActivity::working) {
        SessionSnapshot& card = addCard(key, status);
        card.source = "claude";
        card.cliPid = pid;
        card.cliStartTime = start;
        return card;
    }
    SessionSnapshot& childCard(AgentActivity status = AgentActivity::working) {
        return claudeCard("S-child", 500, modesEpoch + 5s, status);
    }
    void row(const std::string& parent, const std::string& id, const std::string& type) {
        state->sessions().at(parent).subagents.emplace(id, SubagentState(id, type, clock.clock()));
    }
    std::vector<std::string> rows(const std::string& parent) {
        std::vector<std::string> ids;
        for (const auto& [id, each] : state->cards().at(parent).subagents)
            ids.push_back(id);
        return ids;
    }
};

TEST_F(ClaudeChildModeTest, MergeFoldsAKnownPrintChildOntoItsParentAsARow) {
    childCard();
    EXPECT_TRUE(state->claudeChildren().applyModeToKnownSessions()) << "the setting absent reads as merge";
    EXPECT_FALSE(state->cards().contains("S-child"));
    EXPECT_EQ(state->cards().at("S-parent").subagents.at("S-child").agentType, "claude -p");
    EXPECT_FALSE(state->claudeChildren().applyModeToKnownSessions()) << "nothing left to do";
}

TEST_F(ClaudeChildModeTest, HideTakesEveryChildRowOffFirstAndFoldsWithoutARow) {
    settings.setValue("pluginSessionMode", "hide");
    claudeCard("S-other", 600, modesEpoch);
    row("S-other", "old-print", "claude -p");
    row("S-other", "old-exec", "codex exec");
    row("S-other", "helper-1", "Explore");
    row("S-other", "own-helper", "Explore");
    state->claudeChildren().stores().foldedChildHelpers["helper-1"] = "old-print";
    state->sessions().at("S-other").childTaskEpisodeChildren = {"old-print"};
    childCard();

    EXPECT_TRUE(state->claudeChildren().applyModeToKnownSessions());
    EXPECT_EQ(rows("S-other"), std::vector<std::string>{"own-helper"});
    EXPECT_TRUE(state->claudeChildren().stores().foldedChildHelpers.empty());
    EXPECT_EQ(state->cards().at("S-other").childTaskEpisodeChildren, std::set<std::string>{"old-print"})
        << "hiding ends no child task";
    EXPECT_FALSE(state->cards().contains("S-child"));
    EXPECT_TRUE(state->cards().at("S-parent").subagents.empty()) << "folded without a row";
}

TEST_F(ClaudeChildModeTest, SeparateOrAnUnknownValueOnlyEmptiesTheAwaitingSetAndReconciles) {
    for (const char* mode : {"separate", "sideways"}) {
        settings.setValue("pluginSessionMode", mode);
        childCard();
        state->claudeChildren().stores().cardsAwaitingFold = {"S-child", "gone"};
        EXPECT_FALSE(state->claudeChildren().applyModeToKnownSessions()) << mode;
        EXPECT_TRUE(state->cards().contains("S-child")) << mode;
        EXPECT_TRUE(state->claudeChildren().stores().cardsAwaitingFold.empty()) << mode;
        EXPECT_TRUE(state->claudeChildren().stores().orphanChildTasks.empty()) << mode;
    }
    // In "separate" the rows of children with a card of their own go, and their tasks end.
    settings.setValue("pluginSessionMode", "separate");
    row("S-parent", "S-child", "claude -p");
    state->sessions().at("S-parent").childTaskEpisodeChildren = {"S-child"};
    EXPECT_TRUE(state->claudeChildren().applyModeToKnownSessions());
    EXPECT_TRUE(rows("S-parent").empty());
    EXPECT_TRUE(state->cards().at("S-parent").childTaskEpisodeChildren.empty());
}

TEST_F(ClaudeChildModeTest, CardsThatCannotBeProvenChildrenAreLeftAlone) {
    const std::vector<std::pair<std::string, std::function<void(SessionSnapshot&)>>> cases{
        {"pid 0", [](SessionSnapshot& card) { card.cliPid = 0; }},
        {"pid 1", [](SessionSnapshot& card) { card.cliPid = 1; }},
        {"no start time", [](SessionSnapshot& card) { card.cliStartTime.reset(); }},
        {"a reused pid", [](SessionSnapshot& card) { card.cliStartTime = modesEpoch + 6s; }},
        {"remote", [](SessionSnapshot& card) { card.remoteHostId = "box"; }},
        {"archived", [](SessionSnapshot& card) { card.archived = true; }},
        {"a tombstone", [](SessionSnapshot& card) { card.isTombstone = true; }},
        {"sealed", [](SessionSnapshot& card) { card.exitSealed = true; }},
        {"done", [](SessionSnapshot& card) { card.manuallyDone = true; }},
        {"list only", [](SessionSnapshot& card) { card.claudeAgentListOnly = true; }},
        {"another agent", [](SessionSnapshot& card) { card.source = "codex"; }},
    };
    for (const auto& [name, spoil] : cases) {
        spoil(childCard());
        EXPECT_FALSE(state->claudeChildren().applyModeToKnownSessions()) << name;
        EXPECT_TRUE(state->cards().contains("S-child")) << name;
        EXPECT_TRUE(state->claudeChildren().stores().orphanChildTasks.empty()) << name;
    }
    // An orphan already marked stays marked and unfolded, even with its parent back.
    childCard();
    state->claudeChildren().markOrphan("S-child", "S-earlier");
    EXPECT_FALSE(state->claudeChildren().applyModeToKnownSessions());
    EXPECT_TRUE(state->cards().contains("S-child"));
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at("S-child"), "S-earlier");
}

TEST_F(ClaudeChildModeTest, AChildWithoutOneLiveParentCardIsAnOrphanAndAnAskingOneWaits) {
    claudeCard("S-parent-twin", 400, modesEpoch).providerSessionId = "S-parent";
    childCard();
    EXPECT_TRUE(state->claudeChildren().applyModeToKnownSessions());
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at("S-child"), "S-parent")
        << "two parent cards";
    EXPECT_TRUE(state->cards().contains("S-child"));

    state->claudeChildren().stores().orphanChildTasks.clear();
    table.erase(400);
    EXPECT_TRUE(state->claudeChildren().applyModeToKnownSessions());
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at("S-child"), "S-parent")
        << "the parent is gone";

    table[400] = {1, modesEpoch, {"claude"}, {}};
    state->claudeChildren().stores().orphanChildTasks.clear();
    state->removeSession("S-parent-twin", StatusRemovalReason::cardWithdrawn);
    childCard(AgentActivity::needsInput);
    EXPECT_FALSE(state->claudeChildren().applyModeToKnownSessions()) << "deferred is no change";
    EXPECT_EQ(state->claudeChildren().stores().cardsAwaitingFold, std::set<std::string>{"S-child"});
    EXPECT_TRUE(state->cards().contains("S-child"));
}

TEST_F(ClaudeChildModeTest, TheModeChangeMarksCodexCardsForAnExecCheck) {
    SessionSnapshot& codex = addCard("codex-card");
    codex.source = "codex";
    codex.codexTerminalHook = true;
    state->claudeChildren().applyModeToKnownSessions();
    EXPECT_EQ(state->codexExecChildren().memos().cardsAwaitingCheck, std::set<std::string>{"codex-card"});
    settings.setValue("pluginSessionMode", "separate");
    state->claudeChildren().applyModeToKnownSessions();
    EXPECT_TRUE(state->codexExecChildren().memos().cardsAwaitingCheck.empty());
}

TEST_F(ClaudeChildModeTest, OrphanChildCardsCountOnlyWhileChildrenFoldAndAreLeftOutOfThePanel) {
    childCard();
    state->claudeChildren().markOrphan("S-child", "S-parent");
    state->claudeChildren().markOrphan("no-card", "S-parent");
    EXPECT_EQ(state->orphanChildTaskIds(), std::set<std::string>{"S-child"});
    settings.setValue("pluginSessionMode", "hide");
    EXPECT_EQ(state->orphanChildTaskIds(), std::set<std::string>{"S-child"});
    settings.setValue("pluginSessionMode", "separate");
    EXPECT_TRUE(state->orphanChildTaskIds().empty());
}

TEST_F(ClaudeChildModeTest, OnlyAChildTaskPromptShowsTheParkedJobHint) {
    SessionSnapshot& card = addCard("waiting", AgentActivity::needsInput);
    card.openPrompts.push_back({"conn:1", PromptKind::permission, PromptOrigin::socket, clock.now()});
    EXPECT_EQ(state->childTaskWaitHintKey("waiting"), std::nullopt);
    card.openPrompts.push_back({SessionSnapshot::childTaskPromptId("job"), PromptKind::question,
                                PromptOrigin::childTask, clock.now()});
    const auto key = state->childTaskWaitHintKey("waiting");
    ASSERT_TRUE(key);
    L10n english([] { return std::vector<std::string>{"en"}; });
    EXPECT_EQ(english[*key], "Press ← in Claude Code");
}

// Real processes read from /proc: a shell stands for Claude session S-parent and runs a print child stamped
// as Claude stamps its tool shells.
TEST(ClaudeChildModeRealProcesses, AKnownPrintChildCardFoldsOntoTheCardOfTheProcessThatRunsIt) {
    TemporaryDirectory scratch{"vidav-print-child"};
    const auto ready = scratch.path() / "child.pid";
    ChildProcess parent(
        {"/bin/sh", "-c",
         "CLAUDE_CODE_CHILD_SESSION=1 CLAUDE_CODE_SESSION_ID=S-parent CLAUDE_PID=$$ /usr/bin/python3 "
         "-c 'import os, sys, time; open(sys.argv[1] + \".new\", \"w\").write(str(os.getpid())); "
         "os.rename(sys.argv[1] + \".new\", sys.argv[1]); time.sleep(120)' \"$0\" -p & wait",
         ready.string()},
        nestedRunEnvironment({}), scratch.path(), scratch.path() / "parent.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(std::filesystem::exists(ready)) << readFile(scratch.path() / "parent.log");
    const std::int32_t child = std::stoi(readFile(ready));

    AppStateFixture fixture;
    const auto card = [&](const std::string& key, std::int32_t pid) -> SessionSnapshot& {
        SessionSnapshot& made = fixture.addCard(key);
        made.source = "claude";
        made.cliPid = pid;
        made.cliStartTime = ProcessInfo::startTime(pid);
        return made;
    };
    card("S-parent", parent.pid());
    card("S-child", child).cliStartTime = *ProcessInfo::startTime(child) + std::chrono::seconds(2);
    EXPECT_FALSE(fixture.state->claudeChildren().applyModeToKnownSessions())
        << "another process under that pid";
    EXPECT_TRUE(fixture.state->cards().contains("S-child"));

    card("S-child", child);
    EXPECT_TRUE(fixture.state->claudeChildren().applyModeToKnownSessions());
    EXPECT_FALSE(fixture.state->cards().contains("S-child"));
    EXPECT_EQ(fixture.state->cards().at("S-parent").subagents.at("S-child").agentType, "claude -p");
}

// The visibility rule the application runs, so that the orphans reach it.
TEST(ClaudeChildOrphanVisibility, TheRealRuleHidesAnIdleOrphanButNotAnAskingOne) {
    AppStateFixture fixture(
        [](AppStateServices& services) { services.visibility = std::make_shared<SessionVisibility>(); });
    fixture.addCard("orphan", AgentActivity::idle).source = "claude";
    fixture.addCard("asking", AgentActivity::needsInput).source = "claude";
    fixture.state->claudeChildren().markOrphan("orphan", "P");
    fixture.state->claudeChildren().markOrphan("asking", "P");
    EXPECT_EQ(fixture.state->hiddenSessionIds(), std::set<std::string>{"orphan"});
    fixture.settings.setValue("pluginSessionMode", "separate");
    EXPECT_TRUE(fixture.state->hiddenSessionIds().empty());
}

struct SeparatedRowsTest : ClaudeChildModeTest {
    SeparatedRowsTest() {
        settings.setValue("pluginSessionMode", "separate");
        claudeCard("S-other", 600, modesEpoch);
    }
    void episode(const std::string& parent, std::set<std::string> children) {
        state->sessions().at(parent).childTaskEpisodeChildren = std::move(children);
    }
    std::set<std::string> episode(const std::string& parent) {
        return state->cards().at(parent).childTaskEpisodeChildren;
    }
};

TEST_F(SeparatedRowsTest, OutsideSeparateNothingChangesEvenAtAnEnd) {
    row("S-parent", "S-child", "claude -p");
    episode("S-parent", {"S-child"});
    for (const char* mode : {"merge", "hide"}) {
        settings.setValue("pluginSessionMode", mode);
        EXPECT_FALSE(state->claudeChildren().reconcileSeparatedRows(std::string("S-child"))) << mode;
    }
    settings.removeValue("pluginSessionMode");
    EXPECT_FALSE(state->claudeChildren().reconcileSeparatedRows(std::string("S-child")));
    EXPECT_EQ(rows("S-parent"), std::vector<std::string>{"S-child"});
    EXPECT_EQ(episode("S-parent"), std::set<std::string>{"S-child"});
}

TEST_F(SeparatedRowsTest, AChildsEndWithdrawsItsRowFromEveryParentAndEndsItsTask) {
    for (const char* parent : {"S-parent", "S-other"}) {
        row(parent, "S-child", "claude -p");
        row(parent, "S-keep", "claude -p");
        episode(parent, {"S-child", "S-keep"});
    }
    SessionSnapshot& codex = addCard("codex-parent");
    codex.source = "codex";
    row("codex-parent", "S-child", "codex exec");

    // The child's "SessionEnd" through the driver, as its hook sends it.
    state->handleEvent(
        parseHookEvent(JSONValue{{"hook_event_name", "SessionEnd"}, {"session_id", "S-child"}}));
    for (const char* parent : {"S-parent", "S-other"}) {
        EXPECT_EQ(rows(parent), std::vector<std::string>{"S-keep"}) << parent;
        EXPECT_EQ(episode(parent), std::set<std::string>{"S-keep"}) << parent;
    }
    EXPECT_EQ(rows("codex-parent"), std::vector<std::string>{"S-child"}) << "never a non-Claude card";
}

TEST_F(SeparatedRowsTest, ARowGoesOnceItsChildShowsAsACardOfItsOwn) {
    row("S-parent", "S-child", "claude -p");
    episode("S-parent", {"S-child", "S-quiet"});
    EXPECT_FALSE(state->claudeChildren().reconcileSeparatedRows(std::nullopt));
    childCard();
    // Any finished hook event reconciles.
    state->handleEvent(
        parseHookEvent(JSONValue{{"hook_event_name", "Notification"}, {"session_id", "S-other"}}));
    EXPECT_TRUE(rows("S-parent").empty());
    EXPECT_EQ(episode("S-parent"), std::set<std::string>{"S-quiet"});
}

TEST_F(SeparatedRowsTest, AChildResolvingToItsParentCountsOnlyAsAnEphemeralExecFoldedThere) {
    SessionSnapshot& parent = state->sessions().at("S-parent");
    parent.providerSessionId = "S-provider";
    row("S-parent", "S-provider", "codex exec");
    row("S-parent", "exec-bare", "codex exec");
    row("S-parent", "exec-rollout", "codex exec");
    auto& folds = state->codexExecChildren().memos().foldedThreads;
    folds["exec-bare"] = {"S-parent", true, {700, modesEpoch}};
    folds["exec-rollout"] = {"S-parent", false, {701, modesEpoch}};
    EXPECT_TRUE(state->claudeChildren().reconcileSeparatedRows(std::nullopt));
    EXPECT_EQ(rows("S-parent"), (std::vector<std::string>{"S-provider", "exec-rollout"}));
    folds["S-provider"] = {"S-parent", true, {702, modesEpoch}};
    EXPECT_TRUE(state->claudeChildren().reconcileSeparatedRows(std::nullopt));
    EXPECT_EQ(rows("S-parent"), std::vector<std::string>{"exec-rollout"});
}

TEST_F(SeparatedRowsTest, HelperRowsLoseTheirEntryWithoutATaskEndAndTheLastRowClearsTheAgentTool) {
    SessionSnapshot& parent = state->sessions().at("S-parent");
    parent.currentTool = "Agent";
    parent.toolDescription = "running children";
    row("S-parent", "helper-1", "Explore");
    row("S-parent", "S-child", "claude -p");
    state->claudeChildren().stores().foldedChildHelpers["helper-1"] = "S-child";
    episode("S-parent", {"helper-1"});
    state->claudeChildren().stores().foldedChildHelpers["helper-2"] = "S-gone";
    row("S-other", "helper-2", "Explore");
    row("S-other", "S-stays", "claude -p");
    state->sessions().at("S-other").currentTool = "Agent";

    EXPECT_TRUE(state->claudeChildren().reconcileSeparatedRows(std::string("S-child")));
    EXPECT_TRUE(rows("S-parent").empty());
    EXPECT_EQ(state->cards().at("S-parent").currentTool, std::nullopt);
    EXPECT_EQ(state->cards().at("S-parent").toolDescription, std::nullopt);
    EXPECT_EQ(episode("S-parent"), std::set<std::string>{"helper-1"}) << "a helper's task is not the child's";
    EXPECT_EQ(state->claudeChildren().stores().foldedChildHelpers,
              (std::map<std::string, std::string>{{"helper-2", "S-gone"}}));

    EXPECT_TRUE(state->claudeChildren().reconcileSeparatedRows(std::string("S-gone")));
    EXPECT_EQ(rows("S-other"), std::vector<std::string>{"S-stays"});
    EXPECT_EQ(state->cards().at("S-other").currentTool, "Agent") << "rows remain";
}

} // namespace
} // namespace vidav::testing
