// Codex subagent threads merged into rows, hidden or separated, on a real AppState and status driver, with
// rollouts and a state database on the real Codex schema under the test's home.
#include "Tests/VidavTests/AppState/CodexSubsessionTestSupport.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

/// One "SubAgentActivity" line of a parent rollout, as Codex writes it.
std::string activityLine(const std::string& thread, const std::string& kind, const std::string& at) {
    return JSONValue{
               {"timestamp", at},
               {"type", "event_msg"},
               {"payload",
                {{"type", "item_completed"},
                 {"item", {{"type", "SubAgentActivity"}, {"kind", kind}, {"agent_thread_id", thread}}}}}}
               .dump() +
           "\n";
}

/// A parent P (thread p1) and its helper's card C (thread c1, role "explorer", nickname "Ada").
struct MergePair : CodexSubsessionFixture {
    MergePair() {
        codexCard("P", "p1", AgentActivity::working, rollout("p1", "exec"));
        SessionSnapshot& child =
            codexCard("C", "c1", AgentActivity::working, rollout("c1", spawnedBy("p1", "explorer", "Ada")));
        child.currentTool = "Bash";
        child.lastActivity = clock.now() - 10s;
    }
};

TEST(CodexSubsessions, MergeFoldsTheHelpersCardIntoARowAndTheParentShowsTheAgentLine) {
    MergePair app;
    app.state->sessions().at("P").lastActivity = app.clock.now() - 1min;

    EXPECT_TRUE(app.state->codexSubsessions().applyModeToKnownSessions());
    ASSERT_FALSE(app.state->cards().contains("C"));
    const SessionSnapshot& parent = app.state->cards().at("P");
    ASSERT_TRUE(parent.subagents.contains("c1"));
    const SubagentState& row = parent.subagents.at("c1");
    EXPECT_EQ(row.agentType, "explorer");
    EXPECT_EQ(row.status, AgentActivity::working);
    EXPECT_EQ(row.currentTool, "Bash");
    EXPECT_EQ(row.toolDescription, "Ada");
    EXPECT_EQ(row.lastEventAt, app.clock.now()) << "a new row starts now; the helper's activity is older";
    EXPECT_EQ(parent.currentTool, "Agent");
    EXPECT_EQ(parent.toolDescription, "Ada");
    EXPECT_EQ(parent.status, AgentActivity::working);
    EXPECT_EQ(parent.lastActivity, app.clock.now() - 10s);
    EXPECT_EQ(app.state->activeSessionId(), "P");

    // A second pass finds nothing more to fold.
    EXPECT_FALSE(app.state->codexSubsessions().applyModeToKnownSessions());
}

TEST(CodexSubsessions, AHandedOnFailureOrAskLeavesTheParentWaitingWithoutTheAgentLine) {
    // What the helper hands on opens on the parent, which then waits for the user: the fold leaves the
    // parent's tool line to that instead of writing "Agent" over it.
    for (const bool withAsk : {false, true}) {
        MergePair app;
        std::optional<HeldConnection> ask;
        if (withAsk)
            ask = app.queuePermission("C", "ask-1");
        else
            app.state->sessions().at("C").failure = FailureInfo{"boom", std::nullopt, app.clock.now()};
        EXPECT_TRUE(app.state->codexSubsessions().applyModeToKnownSessions());
        ASSERT_FALSE(app.state->cards().contains("C"));
        const SessionSnapshot& parent = app.state->cards().at("P");
        EXPECT_EQ(parent.status, AgentActivity::needsInput) << withAsk;
        EXPECT_EQ(parent.currentTool, std::nullopt) << withAsk;
        EXPECT_EQ(parent.subagents.at("c1").status, AgentActivity::working) << withAsk;
        if (withAsk) {
            ASSERT_EQ(app.state->permissions().size(), 1u);
            EXPECT_EQ(PanelPromptAnswers::requestSessionId(app.state->permissions().front().event()), "P");
            EXPECT_TRUE(ask->written->empty()) << "the connection still waits";
        } else {
            EXPECT_EQ(parent.failure, (FailureInfo{"boom", std::nullopt, app.clock.now()}));
        }
    }
}

TEST(CodexSubsessions, TheRowFollowsTheHelpersLivenessAndTheParentsState) {
    struct Case {
        const char* name;
        AgentActivity parentStatus;
        Duration childQuiet;
        bool archivedParent;
        AgentActivity rowStatus;
        std::optional<std::string> parentTool;
    };
    for (const Case& row : std::vector<Case>{
             {"quiet 301 s", AgentActivity::working, 301s, false, AgentActivity::idle, "AskUser"},
             {"parent waits", AgentActivity::needsInput, 10s, false, AgentActivity::working, "AskUser"},
             {"archived parent", AgentActivity::working, 10s, true, AgentActivity::idle, "AskUser"},
             {"resting parent, newer helper", AgentActivity::idle, 10s, false, AgentActivity::working,
              "Agent"},
             {"resting parent, older helper", AgentActivity::idle, 90s, false, AgentActivity::idle,
              "AskUser"},
         }) {
        MergePair app;
        SessionSnapshot& parent = app.state->sessions().at("P");
        parent.status = row.parentStatus;
        parent.currentTool = "AskUser";
        parent.archived = row.archivedParent;
        parent.lastActivity = app.clock.now();
        app.state->sessions().at("C").lastActivity = app.clock.now() - row.childQuiet;
        app.state->setActiveSessionId("C");

        EXPECT_TRUE(app.state->codexSubsessions().applyModeToKnownSessions()) << row.name;
        EXPECT_FALSE(app.state->cards().contains("C")) << row.name;
        const SessionSnapshot& after = app.state->cards().at("P");
        ASSERT_TRUE(after.subagents.contains("c1")) << row.name;
        EXPECT_EQ(after.subagents.at("c1").status, row.rowStatus) << row.name;
        EXPECT_EQ(after.currentTool, row.parentTool) << row.name;
        if (row.parentStatus == AgentActivity::needsInput || row.archivedParent) {
            EXPECT_EQ(after.status, row.parentStatus) << row.name;
        }
        if (row.rowStatus == AgentActivity::idle) {
            EXPECT_EQ(after.subagents.at("c1").currentTool, std::nullopt) << row.name;
        }
    }
}

TEST(CodexSubsessions, TheFoldClimbsToAGrandparentButNotAroundACycleOrPastEightParents) {
    // A helper of a helper whose own card folds in the same pass lands on the grandparent.
    {
        CodexSubsessionFixture app;
        app.codexCard("G", "g1", AgentActivity::working, app.rollout("g1", "exec"));
        app.codexCard("P", "p1", AgentActivity::working,
                      app.rollout("p1", CodexSubsessionFixture::spawnedBy("g1", "worker", "Bo")));
        app.codexCard("C", "c1", AgentActivity::working,
                      app.rollout("c1", CodexSubsessionFixture::spawnedBy("p1", "explorer", "Ada")));
        EXPECT_TRUE(app.state->codexSubsessions().applyModeToKnownSessions());
        EXPECT_EQ(app.state->cards().size(), 1u);
        EXPECT_TRUE(app.state->cards().at("G").subagents.contains("p1"));
        EXPECT_TRUE(app.state->cards().at("G").subagents.contains("c1"));
    }
    // The climb itself, through spawn edges of threads without cards.
    CodexSubsessionFixture app;
    app.codexCard("R", "root");
    app.spawnEdge("root", "t1");
    for (int step = 1; step < 9; ++step)
        app.spawnEdge("t" + std::to_string(step), "t" + std::to_string(step + 1));
    app.spawnEdge("x2", "x1");
    app.spawnEdge("x1", "x2");
    CodexSubsessionChannel::MetadataMemo memo;
    EXPECT_EQ(app.state->codexSubsessions().foldTarget("t7", {}, memo), "R") << "seven parents up";
    memo.clear();
    EXPECT_EQ(app.state->codexSubsessions().foldTarget("t8", {}, memo), std::nullopt)
        << "eight parents without a card";
    EXPECT_EQ(app.state->codexSubsessions().foldTarget("x1", {}, memo), std::nullopt) << "a cycle";
    EXPECT_EQ(app.state->codexSubsessions().foldTarget("root", {"R"}, memo), std::nullopt)
        << "a card being withdrawn";
}

TEST(CodexSubsessions, HideWithdrawsHelperCardsWithTheirFailureSeenAndMakesNoRow) {
    MergePair app;
    app.settings.setValue("pluginSessionMode", "hide");
    app.state->sessions().at("C").failure = FailureInfo{"boom", std::nullopt, app.clock.now()};
    // An internal thread goes in both modes; one holding an ask stays, as does a desktop-app ask's card.
    app.codexCard("I", "i1", AgentActivity::working, app.rollout("i1", JSONValue{{"internal", "compact"}}));
    app.codexCard("J", "j1", AgentActivity::working, app.rollout("j1", JSONValue{{"internal", "memory"}}));
    app.queuePermission("J", "ask-j");
    app.codexCard("D", "d1", AgentActivity::working,
                  app.rollout("d1", CodexSubsessionFixture::spawnedBy("p1", "explorer", "Di")));
    app.state->transcriptChannel().setCodexAppAsks(
        "D", {CodexAppAsk{"call-1", CodexAppAsk::Channel::question, "Which?"}});

    EXPECT_TRUE(app.state->codexSubsessions().applyModeToKnownSessions());
    EXPECT_FALSE(app.state->cards().contains("C"));
    EXPECT_FALSE(app.state->cards().contains("I"));
    EXPECT_TRUE(app.state->cards().contains("J"));
    EXPECT_TRUE(app.state->cards().contains("D"));
    const SessionSnapshot& parent = app.state->cards().at("P");
    EXPECT_TRUE(parent.subagents.empty());
    EXPECT_EQ(parent.failure, std::nullopt) << "acknowledged, not handed on";

    // "separate" leaves everything as it is.
    app.settings.setValue("pluginSessionMode", "separate");
    EXPECT_FALSE(app.state->codexSubsessions().applyModeToKnownSessions());
    EXPECT_TRUE(app.state->cards().contains("D"));
}

TEST(CodexSubsessions, AClosedSpawnEdgeInAnyCaseEndsTheRow) {
    MergePair app;
    app.state->sessions().at("P").subagents.emplace("c1", SubagentState("c1", "explorer", app.clock.clock()));
    app.spawnEdge("p1", "c1", "Closed");
    EXPECT_TRUE(app.state->codexSubsessions().applyModeToKnownSessions());
    EXPECT_FALSE(app.state->cards().contains("C"));
    EXPECT_FALSE(app.state->cards().at("P").subagents.contains("c1"));
}

TEST(CodexSubsessions, ASubagentThreadKnownOnlyToTheStateDatabaseFoldsByItsSpawnEdge) {
    CodexSubsessionFixture app;
    app.codexCard("P", "p1");
    app.codexCard("C", "c1");
    app.spawnEdge("p1", "c1", "open", "NULL", "'  Ada\n'",
                  "'{\"subagent\":{\"x\":{\"agent_role\":\"reviewer\"}}}'");
    EXPECT_TRUE(app.state->codexSubsessions().applyModeToKnownSessions());
    ASSERT_TRUE(app.state->cards().at("P").subagents.contains("c1"));
    EXPECT_EQ(app.state->cards().at("P").subagents.at("c1").agentType, "reviewer");
    EXPECT_EQ(app.state->cards().at("P").toolDescription, "Ada");
}

TEST(CodexSubsessions, AHelpersOwnHookEventWithdrawsItsStandaloneCardInMergeAndHide) {
    for (const char* mode : {"merge", "hide", "separate"}) {
        MergePair app;
        app.settings.setValue("pluginSessionMode", mode);
        app.state->sessions().at("C").failure = FailureInfo{"boom", std::nullopt, app.clock.now()};
        // As the hook server hands on a helper's event: on the parent's card, under the helper's id.
        app.state->handleEvent(
            parseHookEvent(JSONValue{{"hook_event_name", "PreToolUse"},
                                     {"session_id", "P"},
                                     {"cwd", "/home/dev/project"},
                                     {"transcript_path", *app.state->cards().at("C").transcriptPath},
                                     {"agent_id", "c1"},
                                     {"agent_type", "explorer"},
                                     {"tool_name", "Bash"},
                                     {"_source", "codex"}}));
        const bool withdraws = std::string(mode) != "separate";
        EXPECT_EQ(app.state->cards().contains("C"), !withdraws) << mode;
        if (withdraws) {
            ASSERT_TRUE(app.state->cards().at("P").failure.has_value()) << mode;
            EXPECT_EQ(app.state->cards().at("P").failure->reason, "boom") << mode << ": handed over";
        }
    }
}

TEST(CodexSubsessions, TheRolloutSyncReadsOnlyCardsWithRowsAndOnlyWhenTheSizeChanged) {
    CodexSubsessionFixture app;
    const TimePoint start = app.clock.now();
    const std::string parentRollout =
        app.rollout("p1", "exec",
                    activityLine("c1", "started", "2026-12-16T23:01:00Z") +
                        activityLine("c1", "completed", "2026-12-16T23:02:00Z") +
                        activityLine("c2", "interacted", "2026-12-16T23:03:00Z") +
                        activityLine("c9", "started", "2026-12-16T23:04:00Z"));
    app.codexCard("P", "p1", AgentActivity::working, parentRollout);
    app.codexCard("Q", "q1", AgentActivity::working, parentRollout); // no rows: never read
    SessionSnapshot& parent = app.state->sessions().at("P");
    SubagentState working("c1", "explorer", app.clock.clock());
    working.currentTool = "Bash";
    SubagentState resting("c2", "worker", app.clock.clock());
    resting.status = AgentActivity::idle;
    parent.subagents = {{"c1", working}, {"c2", resting}};

    EXPECT_TRUE(app.state->codexSubsessions().syncRowsFromParentRollouts());
    const auto& rows = app.state->cards().at("P").subagents;
    EXPECT_EQ(rows.at("c1").status, AgentActivity::idle);
    EXPECT_EQ(rows.at("c1").currentTool, std::nullopt);
    EXPECT_EQ(rows.at("c1").lastEventAt, start) << "the activity is older than the row";
    EXPECT_EQ(rows.at("c2").status, AgentActivity::working);
    EXPECT_EQ(rows.size(), 2u) << "no row is made for an unknown thread";
    EXPECT_EQ(app.state->codexSubsessions().recordsRead().size(), 1u);
    EXPECT_EQ(app.state->codexSubsessions().recordsRead().at("P").latest.at("c1").kind, "completed");

    // An unchanged rollout is not read again: a file replaced by one of the same size changes nothing.
    const std::string before = readFile(parentRollout);
    std::string same = before;
    same.replace(same.find("\"completed\""), 11, "\"started\"  ");
    writeFile(parentRollout, same);
    EXPECT_FALSE(app.state->codexSubsessions().syncRowsFromParentRollouts());
    // A grown one is, and a later "started" reopens a resting row.
    writeFile(parentRollout, before + activityLine("c1", "started", "2026-12-17T00:05:00Z"));
    EXPECT_TRUE(app.state->codexSubsessions().syncRowsFromParentRollouts());
    EXPECT_EQ(app.state->cards().at("P").subagents.at("c1").status, AgentActivity::working);
    EXPECT_EQ(app.state->cards().at("P").subagents.at("c1").lastEventAt, start + 5min);

    // The memo goes with the card.
    app.state->removeSession("P", StatusRemovalReason::cardWithdrawn);
    EXPECT_TRUE(app.state->codexSubsessions().recordsRead().empty());
}

TEST(CodexSubsessions, ATailCutInsideACharacterStillReadsAndIsRemembered) {
    CodexSubsessionFixture app;
    const std::string activity = activityLine("c1", "completed", "2026-12-17T00:02:00Z");
    // Multi-byte text before the activity puts the 128 KiB cut inside a three-byte character.
    std::string filler = "{\"type\":\"event_msg\",\"text\":\"";
    while (filler.size() < CodexSubsessionChannel::tailBytes)
        filler += "€";
    filler += "\"}\n";
    const std::string rollout = app.rollout("p1", "exec", filler + activity);
    const std::string text = readFile(rollout);
    const std::size_t cut = text.size() - CodexSubsessionChannel::tailBytes;
    ASSERT_EQ(static_cast<unsigned char>(text[cut]) & 0xC0, 0x80) << "the cut falls inside a character";
    app.codexCard("P", "p1", AgentActivity::working, rollout)
        .subagents.emplace("c1", SubagentState("c1", "explorer", app.clock.clock()));

    EXPECT_TRUE(app.state->codexSubsessions().syncRowsFromParentRollouts());
    EXPECT_EQ(app.state->cards().at("P").subagents.at("c1").status, AgentActivity::idle);
    ASSERT_TRUE(app.state->codexSubsessions().recordsRead().contains("P"));
    EXPECT_EQ(app.state->codexSubsessions().recordsRead().at("P").size, text.size());
}

TEST(CodexSubsessions, HandedUpRowsArriveClosedWhenStaleAndNeverOverwriteARow) {
    struct Case {
        const char* name;
        Duration rowAge;
        AgentActivity parentStatus;
        Duration parentRestedAgo;
        AgentActivity arrives;
    };
    for (const Case& row : std::vector<Case>{
             {"301 s", 301s, AgentActivity::working, 0s, AgentActivity::idle},
             {"299 s", 299s, AgentActivity::working, 0s, AgentActivity::working},
             {"resting parent since", 30s, AgentActivity::idle, 10s, AgentActivity::idle},
             {"resting parent before", 30s, AgentActivity::idle, 60s, AgentActivity::working},
         }) {
        CodexSubsessionFixture app;
        SessionSnapshot& parent = app.codexCard("P", "p1", row.parentStatus);
        parent.enteredBucketAt = app.clock.now() - row.parentRestedAgo;
        parent.subagents.emplace("kept", SubagentState("kept", "mine", app.clock.clock()));
        SubagentState held("h1", "explorer", app.clock.clock());
        held.lastEventAt = app.clock.now() - row.rowAge;
        held.currentTool = "Bash";
        SubagentState other("kept", "theirs", app.clock.clock());
        app.state->codexSubsessions().handUpHeldRows({{"h1", held}, {"kept", other}}, "P",
                                                     app.state->cards().at("P"), app.clock.now());
        const auto& rows = app.state->cards().at("P").subagents;
        EXPECT_EQ(rows.at("h1").status, row.arrives) << row.name;
        EXPECT_EQ(rows.at("h1").currentTool.has_value(), row.arrives != AgentActivity::idle) << row.name;
        EXPECT_EQ(rows.at("kept").agentType, "mine") << row.name;
    }
    CodexSubsessionFixture app;
    app.state->codexSubsessions().handUpHeldRows({{"h1", SubagentState("h1", "x", app.clock.clock())}},
                                                 "nobody", SessionSnapshot(std::nullopt, app.clock.clock()),
                                                 app.clock.now());
    EXPECT_TRUE(app.state->cards().empty());
}

TEST(CodexSubsessions, SeparateTurnsRowsIntoCardsWithTheParentsTerminalAndFolder) {
    CodexSubsessionFixture app;
    app.settings.setValue("pluginSessionMode", "separate");
    SessionSnapshot& parent = app.codexCard("P", "p1", AgentActivity::working);
    parent.tmuxPane = "%3";
    parent.model = "gpt-5";
    parent.cliPid = 4242;
    parent.termBundleId = "com.openai.codex";
    parent.codexParentThreadId = "root";
    parent.currentTool = "Agent";
    SubagentState working("a1", "explorer", app.clock.clock());
    working.toolDescription = "reading the tree";
    working.currentTool = "Bash";
    SubagentState resting("b1", "worker", app.clock.clock());
    resting.status = AgentActivity::idle;
    parent.subagents = {{"a1", working}, {"b1", resting}};
    SessionSnapshot& existing = app.codexCard("B", "b1", AgentActivity::working);
    existing.sessionTitle = "Own title";
    existing.cwd.reset();
    app.spawnEdge("p1", "a1", "open", "'explorer'", "'Ada'");

    EXPECT_TRUE(app.state->codexSubsessions().separateRows());
    const SessionSnapshot& a = app.state->cards().at("a1");
    EXPECT_EQ(a.source, "codex");
    EXPECT_EQ(a.providerSessionId, "a1");
    EXPECT_EQ(a.codexParentThreadId, "root") << "a parent that is a subagent passes its own parent on";
    EXPECT_EQ(a.tmuxPane, "%3");
    EXPECT_EQ(a.model, "gpt-5");
    EXPECT_EQ(a.cliPid, 4242);
    EXPECT_EQ(a.status, AgentActivity::working);
    EXPECT_EQ(a.currentTool, "Bash");
    EXPECT_EQ(a.toolDescription, "reading the tree");
    EXPECT_EQ(a.sessionTitle, "Ada") << "the nickname first";
    const SessionSnapshot& b = app.state->cards().at("B");
    EXPECT_EQ(b.sessionTitle, "Own title");
    EXPECT_EQ(b.status, AgentActivity::idle);
    EXPECT_EQ(b.toolDescription, "worker");
    EXPECT_EQ(b.cwd, "/home/dev/project") << "a missing fact is filled from the parent";
    EXPECT_TRUE(app.state->cards().at("P").subagents.empty());
    EXPECT_EQ(app.state->cards().at("P").currentTool, std::nullopt)
        << "the Agent line goes with the last row";
    EXPECT_EQ(app.state->activeSessionId(), "a1");
    EXPECT_FALSE(app.state->codexSubsessions().separateRows());
}

TEST(CodexSubsessions, ALocalTerminalParentsSeparatedCardGetsNoProcess) {
    CodexSubsessionFixture app;
    SessionSnapshot& parent = app.codexCard("P", "p1", AgentActivity::working);
    parent.cliPid = 4242;
    parent.codexTerminalHook = true;
    parent.subagents.emplace("a1", SubagentState("a1", "explorer", app.clock.clock()));
    EXPECT_TRUE(app.state->codexSubsessions().separateRows());
    EXPECT_EQ(app.state->cards().at("a1").cliPid, std::nullopt);
    EXPECT_EQ(app.state->cards().at("a1").sessionTitle, "explorer")
        << "no nickname, no description: the type";
}

TEST(CodexSubsessions, SeparateModeRemovesRowsThatDuplicateACardAfterEachEvent) {
    CodexSubsessionFixture app;
    SessionSnapshot& parent = app.codexCard("P", "p1");
    parent.currentTool = "Agent";
    parent.subagents = {{"a1", SubagentState("a1", "explorer", app.clock.clock())},
                        {"b1", SubagentState("b1", "worker", app.clock.clock())}};
    app.codexCard("A", "a1");
    EXPECT_FALSE(app.state->codexSubsessions().reconcileSeparatedRows()) << "only in separate";
    app.settings.setValue("pluginSessionMode", "separate");
    EXPECT_TRUE(app.state->codexSubsessions().reconcileSeparatedRows());
    EXPECT_FALSE(app.state->cards().at("P").subagents.contains("a1"));
    EXPECT_TRUE(app.state->cards().at("P").subagents.contains("b1")) << "a row without a card stays";
    EXPECT_EQ(app.state->cards().at("P").currentTool, "Agent");
    app.codexCard("B", "b1");
    app.state->handleEvent(parseHookEvent(JSONValue{{"hook_event_name", "Notification"},
                                                    {"session_id", "B"},
                                                    {"cwd", "/home/dev/project"},
                                                    {"transcript_path", "/home/dev/b1.jsonl"},
                                                    {"_source", "codex"}}));
    EXPECT_TRUE(app.state->cards().at("P").subagents.empty());
    EXPECT_EQ(app.state->cards().at("P").currentTool, std::nullopt);
}

TEST(CodexSubsessions, HideDropsRowsAndOnlyTheAgentLine) {
    CodexSubsessionFixture app;
    app.codexCard("P", "p1").subagents.emplace("a1", SubagentState("a1", "x", app.clock.clock()));
    app.state->sessions().at("P").currentTool = "Bash";
    app.codexCard("Q", "q1");
    EXPECT_TRUE(app.state->codexSubsessions().hideRows());
    EXPECT_TRUE(app.state->cards().at("P").subagents.empty());
    EXPECT_EQ(app.state->cards().at("P").currentTool, "Bash");
    EXPECT_FALSE(app.state->codexSubsessions().hideRows());
}

DiscoveredSession discoveredHelper(const std::string& id, TimePoint modified) {
    DiscoveredSession find;
    find.sessionId = id;
    find.source = "codex";
    find.cwd = "/home/dev/project";
    find.parentSessionId = "p1";
    find.agentNickname = "Ada";
    find.modifiedAt = modified;
    return find;
}

TEST(CodexSubsessions, DiscoveredHelpersBecomeRowsOrNothingAsTheModeSays) {
    CodexSubsessionFixture app;
    app.codexCard("P", "p1", AgentActivity::idle).lastActivity = app.clock.now() - 1min;
    DiscoveredSession find = discoveredHelper("c1", app.clock.now() - 5s);
    app.state->discoveryChannel().integrate({find});
    EXPECT_FALSE(app.state->cards().contains("c1"));
    const SessionSnapshot& parent = app.state->cards().at("P");
    EXPECT_EQ(parent.subagents.at("c1").agentType, "Ada");
    EXPECT_EQ(parent.subagents.at("c1").status, AgentActivity::working);
    EXPECT_EQ(parent.currentTool, "Agent");
    EXPECT_EQ(parent.lastActivity, find.modifiedAt);
    EXPECT_EQ(app.state->activeSessionId(), "P");

    // An idle turn gives an idle row and leaves the parent alone.
    app.state->updateSessions([](SessionMap& cards) {
        cards.at("P").currentTool = "Read";
        cards.at("P").status = AgentActivity::idle;
    });
    app.state->setActiveSessionId(std::nullopt);
    DiscoveredSession idle = discoveredHelper("c2", app.clock.now() - 30min);
    idle.turnStatus = ConversationTurnStatus::idle;
    EXPECT_TRUE(app.state->codexSubsessions().routeDiscovered(idle));
    EXPECT_EQ(app.state->cards().at("P").subagents.at("c2").status, AgentActivity::idle);
    EXPECT_EQ(app.state->cards().at("P").currentTool, "Read");
    EXPECT_EQ(app.state->activeSessionId(), std::nullopt);

    DiscoveredSession closed = discoveredHelper("c1", app.clock.now());
    closed.subagentStatus = "CLOSED";
    EXPECT_TRUE(app.state->codexSubsessions().routeDiscovered(closed));
    EXPECT_FALSE(app.state->cards().at("P").subagents.contains("c1"));

    DiscoveredSession orphan = discoveredHelper("c3", app.clock.now());
    orphan.parentSessionId = "nobody";
    EXPECT_FALSE(app.state->codexSubsessions().routeDiscovered(orphan)) << "merged as a card of its own";
    DiscoveredSession other = discoveredHelper("c4", app.clock.now());
    other.source = "cursor";
    EXPECT_FALSE(app.state->codexSubsessions().routeDiscovered(other));

    app.settings.setValue("pluginSessionMode", "separate");
    EXPECT_FALSE(app.state->codexSubsessions().routeDiscovered(discoveredHelper("c5", app.clock.now())));
    app.settings.setValue("pluginSessionMode", "hide");
    app.codexCard("c6", "c6").failure = FailureInfo{"boom", std::nullopt, app.clock.now()};
    EXPECT_TRUE(app.state->codexSubsessions().routeDiscovered(discoveredHelper("c6", app.clock.now())));
    EXPECT_FALSE(app.state->cards().contains("c6"));
    EXPECT_FALSE(app.state->cards().at("P").failure.has_value());
}

TEST(CodexSubsessions, InSeparateADiscoveredHelperInItsParentsFolderBecomesACardOfItsOwn) {
    CodexSubsessionFixture app;
    app.settings.setValue("pluginSessionMode", "separate");
    app.codexCard("p1", "p1");
    app.state->discoveryChannel().integrate({discoveredHelper("c1", app.clock.now() - 5s)});
    ASSERT_TRUE(app.state->cards().contains("c1")) << "the parent's card does not take its helper over";
    EXPECT_EQ(app.state->cards().at("c1").codexParentThreadId, "p1");
    EXPECT_EQ(app.state->cards().at("p1").providerSessionId, "p1");
    EXPECT_TRUE(app.state->cards().at("p1").subagents.empty());
}

} // namespace
} // namespace vidav::testing
