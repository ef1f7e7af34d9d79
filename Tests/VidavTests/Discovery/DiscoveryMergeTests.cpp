// The merge of discovered sessions into the cards of a real AppState on the manual main queue; the process
// watch is the recording stand-in, the processes are real.
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"

#include "AgentStandIn.h"
#include "TestPaths.h"

#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace vidav::testing {
namespace {

DiscoveredSession discovered(const std::string& id, const std::string& source, const std::string& cwd = "") {
    DiscoveredSession find;
    find.sessionId = id;
    find.source = source;
    find.cwd = cwd;
    find.modifiedAt = kAppStateStart - std::chrono::minutes(5);
    return find;
}

/// A card of `source` in `cwd`, as a hook would have made it.
SessionSnapshot& mergeTargetCard(AppStateFixture& app, const std::string& id, const std::string& source,
                                 const std::string& cwd) {
    SessionSnapshot& card = app.addCard(id);
    card.source = source;
    card.cwd = cwd;
    return card;
}

std::optional<ProcessIdentity> endedProcess() {
    AgentStandIn gone(paths::agentStandIn, {"wait"});
    return ProcessIdentity::current(gone.pid());
}

TEST(DiscoveryMerge, AnEmptyBatchChangesAndSavesNothingAndRefreshesTheSummaryOnce) {
    AppStateFixture app;
    const auto refreshes = app.state->derivedStateRefreshCount();
    app.state->discoveryChannel().integrate({});
    EXPECT_EQ(app.state->derivedStateRefreshCount(), refreshes + 1);
    EXPECT_FALSE(app.state->saveTimerArmed());
    EXPECT_TRUE(app.state->cards().empty());
    EXPECT_EQ(app.state->activeSessionId(), std::nullopt);
}

TEST(DiscoveryMerge, NewCardsTakeTheFindsFactsAndTheSmallestKeyTakesTheFocus) {
    AppStateFixture app;
    DiscoveredSession claude = discovered("c1", "claude", "/work/a");
    claude.recentMessages = {ChatMessage(true, "first ask"), ChatMessage(false, "reply"),
                             ChatMessage(true, "second ask")};
    claude.tty = "/dev/pts/4";
    claude.transcriptPath = "/work/a/c1.jsonl";
    claude.entrypoint = "cli";
    DiscoveredSession codex = discovered("x1", "codex", "/work/b");
    codex.model = "gpt-5";
    DiscoveredSession gemini = discovered("g1", "gemini", "/work/c");
    gemini.recentMessages = {ChatMessage(false, "only the agent spoke")};
    DiscoveredSession claudeAgain = discovered("c1", "claude", "/work/a");
    claudeAgain.model = "claude-opus";

    const auto refreshes = app.state->derivedStateRefreshCount();
    app.state->discoveryChannel().integrate({codex, claude, gemini, claudeAgain});
    ASSERT_EQ(app.state->cards().size(), 3u) << "one id twice makes one card";
    const SessionSnapshot& c1 = app.state->cards().at("c1");
    EXPECT_EQ(c1.providerSessionId, "c1");
    EXPECT_EQ(app.state->cards().at("x1").providerSessionId, "x1");
    EXPECT_EQ(app.state->cards().at("g1").providerSessionId, "g1") << "a found id is kept whatever the agent";
    EXPECT_EQ(c1.cwd, "/work/a");
    EXPECT_EQ(c1.ttyPath, "/dev/pts/4");
    EXPECT_EQ(c1.transcriptPath, "/work/a/c1.jsonl");
    EXPECT_EQ(c1.entrypoint, "cli");
    EXPECT_EQ(c1.model, "claude-opus") << "the second find fills what the first lacked";
    EXPECT_EQ(c1.lastUserPrompt, "second ask");
    EXPECT_EQ(c1.lastAssistantMessage, "reply");
    EXPECT_EQ(c1.startTime, claude.modifiedAt);
    EXPECT_EQ(c1.lastActivity, claude.modifiedAt);
    EXPECT_EQ(app.state->cards().at("g1").lastUserPrompt, std::nullopt);
    EXPECT_EQ(app.state->cards().at("g1").lastAssistantMessage, "only the agent spoke");
    EXPECT_EQ(app.state->cards().at("x1").model, "gpt-5");

    EXPECT_EQ(app.state->activeSessionId(), "c1");
    EXPECT_TRUE(app.state->saveTimerArmed());
    EXPECT_EQ(app.state->derivedStateRefreshCount(), refreshes + 1);
    for (const char* id : {"x1", "c1", "g1"})
        EXPECT_NE(std::ranges::find(app.processes->calls, std::string("monitor ") + id),
                  app.processes->calls.end())
            << id;

    // The save is written once, and a batch that brings nothing new arms none.
    app.queue.advance(AppState::saveDelay);
    ASSERT_FALSE(app.state->saveTimerArmed());
    app.state->discoveryChannel().integrate({codex, claude, gemini, claudeAgain});
    EXPECT_EQ(app.state->cards().size(), 3u);
    EXPECT_FALSE(app.state->saveTimerArmed());

    // A set focus stays.
    app.state->setActiveSessionId("x1");
    app.state->discoveryChannel().integrate({discovered("a0", "gemini", "/work/d")});
    EXPECT_EQ(app.state->activeSessionId(), "x1");
    EXPECT_TRUE(app.state->saveTimerArmed());
}

TEST(DiscoveryMerge, AFolderCardThatStandsForAnotherSessionRefusesTheFindAndSaysSo) {
    AppStateFixture app;
    mergeTargetCard(app, "k1", "gemini", "/work/a");
    app.drainTold();

    app.state->discoveryChannel().integrate({discovered("g2", "gemini", "/work/a")});
    EXPECT_FALSE(app.state->cards().contains("g2")) << "refused, and no card of its own";
    EXPECT_NE(
        std::ranges::find(app.logLines, "AppState: discovery identity refused existing=k1 discovered=g2"),
        app.logLines.end());
    EXPECT_FALSE(app.state->saveTimerArmed());

    // A card that names the find as its own session takes it; the entry point is filled only in place.
    app.state->updateSessions([](SessionMap& sessions) { sessions.at("k1").providerSessionId = "g2"; });
    DiscoveredSession find = discovered("g2", "gemini", "/work/a");
    find.transcriptPath = "/work/a/g2.json";
    find.entrypoint = "cli";
    app.state->discoveryChannel().integrate({find});
    const SessionSnapshot& taken = app.state->cards().at("k1");
    EXPECT_EQ(std::tuple(app.state->cards().size(), taken.transcriptPath, taken.entrypoint),
              std::tuple(1u, std::optional<std::string>("/work/a/g2.json"), std::optional<std::string>()));
    EXPECT_TRUE(app.state->saveTimerArmed());
}

TEST(DiscoveryMerge, ACensusCardOrACardWhoseOwnProcessLivesIsNotTakenOverByFolder) {
    AppStateFixture app;
    AgentStandIn own(paths::agentStandIn, {"wait"});
    AgentStandIn other(paths::agentStandIn, {"wait"});
    mergeTargetCard(app, "census", "claude", "/work/a").claudeAgentListIdentity = ClaudeAgentList::Identity{};
    SessionSnapshot& running = mergeTargetCard(app, "running", "claude", "/work/b");
    running.cliPid = own.pid();
    running.cliStartTime = ProcessInfo::startTime(own.pid());

    DiscoveredSession besideCensus = discovered("s1", "claude", "/work/a");
    DiscoveredSession besideRunning = discovered("s2", "claude", "/work/b");
    besideRunning.pid = other.pid();
    app.state->discoveryChannel().integrate({besideCensus, besideRunning});
    EXPECT_TRUE(app.state->cards().contains("s1"));
    EXPECT_TRUE(app.state->cards().contains("s2"));
    EXPECT_EQ(app.state->cards().at("running").cliPid, own.pid());
}

TEST(DiscoveryMerge, AFindsProcessIsRecordedWithItsStartTimeWhenItRunsAndNeverReplacesALiveOne) {
    AppStateFixture app;
    AgentStandIn live(paths::agentStandIn, {"wait"});
    AgentStandIn second(paths::agentStandIn, {"wait"});
    const auto ended = endedProcess();
    ASSERT_TRUE(ended);

    std::vector<DiscoveredSession> batch;
    for (const auto& [id, pid] : std::vector<std::pair<std::string, std::int32_t>>{
             {"live", live.pid()}, {"gone", ended->pid}, {"zero", 0}, {"negative", -3}}) {
        batch.push_back(discovered(id, "claude", "/work/" + id));
        batch.back().pid = pid;
    }
    app.state->discoveryChannel().integrate(batch);
    const SessionMap& cards = app.state->cards();
    EXPECT_EQ(cards.at("live").cliPid, live.pid());
    EXPECT_EQ(cards.at("live").cliStartTime, ProcessInfo::startTime(live.pid()));
    EXPECT_EQ(cards.at("gone").cliPid, ended->pid);
    EXPECT_EQ(cards.at("gone").cliStartTime, std::nullopt);
    EXPECT_EQ(cards.at("zero").cliPid, 0);
    EXPECT_EQ(cards.at("negative").cliPid, -3);
    EXPECT_EQ(cards.at("negative").cliStartTime, std::nullopt);

    // A later find names another process: the live one stays, a pid of 0 or below never replaces one, and
    // a card whose process ended adopts the find's.
    DiscoveredSession again = discovered("live", "claude", "/work/live");
    again.pid = second.pid();
    DiscoveredSession zero = discovered("gone", "claude", "/work/gone");
    zero.pid = 0;
    app.state->discoveryChannel().integrate({again, zero});
    EXPECT_EQ(cards.at("live").cliPid, live.pid());
    EXPECT_EQ(cards.at("gone").cliPid, ended->pid);
    DiscoveredSession adopted = discovered("gone", "claude", "/work/gone");
    adopted.pid = second.pid();
    app.state->discoveryChannel().integrate({adopted});
    EXPECT_EQ(cards.at("gone").cliPid, second.pid());
    EXPECT_EQ(cards.at("gone").cliStartTime, ProcessInfo::startTime(second.pid()));
}

TEST(DiscoveryMerge, ANewLocalCodexTerminalCardKeepsNoProcess) {
    AppStateFixture app;
    AgentStandIn live(paths::agentStandIn, {"wait"});
    DiscoveredSession find = discovered("t1", "codex", "/work/a");
    find.pid = live.pid();
    app.state->discoveryChannel().integrate({find});
    EXPECT_EQ(app.state->cards().at("t1").cliPid, std::nullopt);
    EXPECT_EQ(app.state->cards().at("t1").cliStartTime, std::nullopt);
}

TEST(DiscoveryMerge, ACodexFindReachesTheDesktopAppCardThatShowsItsThread) {
    AppStateFixture app;
    SessionSnapshot& card = mergeTargetCard(app, "codexapp:t1", "codex", "/work/a");
    card.providerSessionId = "t1";
    card.termBundleId = "com.openai.codex";
    DiscoveredSession find = discovered("t1", "codex", "/work/a");
    find.transcriptPath = "/rollouts/t1.jsonl";
    find.catalogueName = "  Fix the build\n";
    app.state->discoveryChannel().integrate({find});
    EXPECT_FALSE(app.state->cards().contains("t1"));
    EXPECT_EQ(app.state->cards().at("codexapp:t1").transcriptPath, "/rollouts/t1.jsonl");
    EXPECT_EQ(app.state->cards().at("codexapp:t1").sessionTitle, "Fix the build");
}

TEST(DiscoveryMerge, ACatalogueSubagentThreadBecomesACardOnlyWhileNoCardTakesIt) {
    struct Case {
        std::optional<std::string> mode;
        bool parentCardHoldsTheThread;
        bool makesACard;
    };
    for (const Case& row : std::vector<Case>{{std::nullopt, false, true},
                                             {"hide", false, true},
                                             {"separate", false, false},
                                             {"merge", true, false}}) {
        AppStateFixture app;
        if (row.mode)
            app.settings.setValue("pluginSessionMode", *row.mode);
        if (row.parentCardHoldsTheThread)
            mergeTargetCard(app, "parent", "codex", "/work/a").providerSessionId = "sub";
        DiscoveredSession find = discovered("sub", "codex", "/work/a");
        find.catalogueParentFor = "parent-thread";
        app.state->discoveryChannel().integrate({find});
        EXPECT_EQ(app.state->cards().contains("sub"), row.makesACard) << row.mode.value_or("absent");
    }
}

TEST(DiscoveryMerge, ABackfillReplacesThePromptOnlyWhenLinesWereMerged) {
    AppStateFixture app;
    SessionSnapshot& card = mergeTargetCard(app, "s1", "claude", "/work/a");
    card.recentMessages = {ChatMessage(true, "A"), ChatMessage(false, "B")};
    card.lastUserPrompt = "typed since";
    DiscoveredSession find = discovered("s1", "claude", "/work/a");
    find.recentMessages = {ChatMessage(true, "A"), ChatMessage(false, "B")};
    EXPECT_FALSE(app.state->discoveryChannel().backfillMessages("s1", find));
    EXPECT_EQ(app.state->cards().at("s1").lastUserPrompt, "typed since");

    find.recentMessages.emplace_back(true, "C");
    EXPECT_TRUE(app.state->discoveryChannel().backfillMessages("s1", find));
    EXPECT_EQ(app.state->cards().at("s1").recentMessages.size(), 3u);
    EXPECT_EQ(app.state->cards().at("s1").lastUserPrompt, "C");
    EXPECT_EQ(app.state->cards().at("s1").lastAssistantMessage, "B");
    EXPECT_FALSE(app.state->discoveryChannel().backfillMessages("no such card", find));
}

TEST(DiscoveryMerge, CarryingUserMarksAppliesEachMarkOnceAndKeepsTheOldArchiveTime) {
    AppStateFixture app;
    SessionSnapshot old(kAppStateStart, app.clock.clock());
    old.parked = true;
    old.archived = true;
    old.archivedAt = kAppStateStart - std::chrono::hours(3);
    old.manualRestPhase = SessionRestPhase::dormant;
    old.manuallyDone = true;
    // At rest, so a rest phase can be moved.
    mergeTargetCard(app, "new", "codex", "/work/a").status = AgentActivity::idle;

    app.state->discoveryChannel().carryUserMarks(old, "new");
    const SessionSnapshot& card = app.state->cards().at("new");
    EXPECT_TRUE(card.parked);
    EXPECT_TRUE(card.archived);
    EXPECT_EQ(card.archivedAt, old.archivedAt);
    EXPECT_EQ(card.manualRestPhase, SessionRestPhase::dormant);
    EXPECT_TRUE(card.manuallyDone);

    // An archived old card without a time leaves the time the engine gave.
    mergeTargetCard(app, "other", "codex", "/work/b");
    old.archivedAt.reset();
    app.state->discoveryChannel().carryUserMarks(old, "other");
    EXPECT_TRUE(app.state->cards().at("other").archived);
    EXPECT_TRUE(app.state->cards().at("other").archivedAt.has_value());
    app.state->discoveryChannel().carryUserMarks(old, "no such card");
}

TEST(DiscoveryMerge, TheCatalogueTitleAndParentThreadFillOnlyACodexCardWithoutThem) {
    AppStateFixture app;
    mergeTargetCard(app, "t1", "codex", "/work/a").providerSessionId = "t1";
    mergeTargetCard(app, "c1", "claude", "/work/a");
    EXPECT_FALSE(app.state->discoveryChannel().fillCodexCatalogueTitle(std::nullopt, "t1"));
    EXPECT_FALSE(app.state->discoveryChannel().fillCodexCatalogueTitle(" \n\t", "t1"));
    EXPECT_FALSE(app.state->discoveryChannel().fillCodexCatalogueTitle("Title", "c1"));
    EXPECT_TRUE(app.state->discoveryChannel().fillCodexCatalogueTitle("\n Refactor the parser  ", "t1"));
    EXPECT_EQ(app.state->cards().at("t1").sessionTitle, "Refactor the parser");
    EXPECT_EQ(app.state->cards().at("t1").sessionTitleSource, SessionTitleSource::codexAppServerThreadName);
    EXPECT_FALSE(app.state->discoveryChannel().fillCodexCatalogueTitle("Another", "t1"));
    EXPECT_EQ(app.state->cards().at("t1").sessionTitle, "Refactor the parser");

    DiscoveredSession find = discovered("t1", "codex", "/work/a");
    find.parentSessionId = "t1";
    EXPECT_FALSE(app.state->discoveryChannel().fillCodexParentThread(find, "t1")) << "its own thread";
    find.parentSessionId = "p1";
    EXPECT_FALSE(app.state->discoveryChannel().fillCodexParentThread(find, "c1"));
    EXPECT_TRUE(app.state->discoveryChannel().fillCodexParentThread(find, "t1"));
    EXPECT_EQ(app.state->cards().at("t1").codexParentThreadId, "p1");
    find.parentSessionId = "p2";
    EXPECT_FALSE(app.state->discoveryChannel().fillCodexParentThread(find, "t1"));
}

} // namespace
} // namespace vidav::testing
