#include "ZovirOrez/Session/SessionSnapshot.h"

#include "TestClock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav {
namespace {

using namespace std::chrono;

const TimePoint kSnapshotT0 = time_point_cast<Duration>(sys_days{2026y / December / 15}) + hours{9};

/// A clock that moves one second forward on every read, so each stamp tells which read made it.
testing::TestClock steppingClock() {
    return testing::TestClock(kSnapshotT0, seconds{1});
}

SessionSnapshot makeSession() {
    return SessionSnapshot(kSnapshotT0, steppingClock().clock());
}

TEST(SessionSnapshot, NewRecordStartsAtItsDefaults) {
    const testing::TestClock stepping = steppingClock();
    const SessionSnapshot session(std::nullopt, stepping.clock());

    EXPECT_EQ(session.source, "claude");
    EXPECT_TRUE(session.turnStartedByHuman);
    EXPECT_EQ(session.status, AgentActivity::idle);
    EXPECT_EQ(session.sideState, StatusSideState::none);
    EXPECT_EQ(session.claudeAgentListActivity, ClaudeAgentList::Activity::unknown);
    EXPECT_EQ(session.elicitationsOutstanding, 0);
    EXPECT_EQ(session.totalToolCallCount, 0);
    EXPECT_TRUE(session.openPrompts.empty());
    EXPECT_TRUE(session.toolHistory.empty());
    EXPECT_TRUE(session.subagents.empty());
    EXPECT_TRUE(session.capturedEnvironment.empty());
    EXPECT_FALSE(session.failure || session.lastTailError || session.limitStall || session.serverWait ||
                 session.manualRestPhase || session.cliPid || session.codexDaemonHosted ||
                 session.isYoloMode || session.sessionTitleSource || session.gitFacts ||
                 session.accountFirst || session.claudeAgentListIdentity || session.claudeAgentListTerminal ||
                 session.claudeAgentListDesktopHost || session.cwd || session.remoteHostId ||
                 session.entrypoint);
    EXPECT_FALSE(session.archived || session.parked || session.manuallyDone || session.isTombstone ||
                 session.failureAcknowledged || session.claudeAgentListOnly || session.codexTerminalHook);

    // Without a start time the clock is read three times: startTime, enteredBucketAt, lastActivity.
    EXPECT_EQ(stepping.reads(), 3);
    EXPECT_EQ(session.startTime, kSnapshotT0);
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0 + seconds{1});
    EXPECT_EQ(session.lastActivity, kSnapshotT0 + seconds{2});
}

TEST(SessionSnapshot, GivenStartTimeIsKeptAndStampingBirthReadsThreeTimes) {
    const testing::TestClock stepping = steppingClock();
    const TimePoint given = kSnapshotT0 - hours{1};
    SessionSnapshot session(given, stepping.clock());
    EXPECT_EQ(stepping.reads(), 2);
    EXPECT_EQ(session.startTime, given);
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0);
    EXPECT_EQ(session.lastActivity, kSnapshotT0 + seconds{1});

    session.cwd = "/work";
    session.stampBirth(stepping.clock());
    EXPECT_EQ(stepping.reads(), 5);
    EXPECT_EQ(session.startTime, kSnapshotT0 + seconds{2});
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0 + seconds{3});
    EXPECT_EQ(session.lastActivity, kSnapshotT0 + seconds{4});
    EXPECT_EQ(session.cwd, "/work");
}

TEST(SessionSnapshot, ToolHistoryDropsOneOldestEntryPerCallOnceFull) {
    const testing::TestClock stepping = steppingClock();
    SessionSnapshot session = makeSession();
    for (int call = 1; call <= 4; ++call)
        session.recordTool("Tool" + std::to_string(call), "d", call != 2, "Explore", 3, stepping.clock());
    ASSERT_EQ(session.toolHistory.size(), 3u);
    EXPECT_EQ(session.toolHistory[0].tool, "Tool2");
    EXPECT_FALSE(session.toolHistory[0].success);
    EXPECT_EQ(session.toolHistory[2].tool, "Tool4");
    EXPECT_EQ(session.toolHistory[2].timestamp, kSnapshotT0 + seconds{3});
    EXPECT_EQ(session.toolHistory[2].agentType, "Explore");
    EXPECT_EQ(session.totalToolCallCount, 4);
    EXPECT_EQ(stepping.reads(), 4);
    EXPECT_NE(session.toolHistory[0].id, session.toolHistory[1].id);

    // A history already longer than a lowered cap keeps its length: one out, one in.
    SessionSnapshot longer = makeSession();
    for (int call = 1; call <= 5; ++call)
        longer.recordTool("T" + std::to_string(call), std::nullopt, true, std::nullopt, 10, stepping.clock());
    longer.recordTool("T6", std::nullopt, true, std::nullopt, 3, stepping.clock());
    ASSERT_EQ(longer.toolHistory.size(), 5u);
    EXPECT_EQ(longer.toolHistory.front().tool, "T2");
    EXPECT_EQ(longer.toolHistory.back().tool, "T6");

    // A cap of zero (or less) keeps an empty history empty, but every call is still counted.
    SessionSnapshot none = makeSession();
    none.recordTool("T", std::nullopt, true, std::nullopt, 0, stepping.clock());
    none.recordTool("T", std::nullopt, true, std::nullopt, -2, stepping.clock());
    EXPECT_TRUE(none.toolHistory.empty());
    EXPECT_EQ(none.totalToolCallCount, 2);
}

std::vector<std::string> texts(const SessionSnapshot& session) {
    std::vector<std::string> result;
    for (const auto& message : session.recentMessages)
        result.push_back(message.text);
    return result;
}

TEST(SessionSnapshot, RecentLinesKeepTheNewestWithinTheWindow) {
    SessionSnapshot session = makeSession();
    for (int line = 1; line <= 11; ++line)
        session.addRecentMessage(ChatMessage(line % 2 == 1, std::to_string(line)),
                                 SessionSnapshot::recentMessageWindow);
    EXPECT_EQ(texts(session), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));

    // Inserting before the oldest line of a full list removes the line just inserted.
    session.insertRecentMessage(ChatMessage(true, "early"), 0, 10);
    EXPECT_EQ(texts(session).front(), "2");
    EXPECT_EQ(session.recentMessages.size(), 10u);

    // Inserting at the count is appending.
    session.insertRecentMessage(ChatMessage(false, "late"), 10, 10);
    EXPECT_EQ(texts(session).front(), "3");
    EXPECT_EQ(texts(session).back(), "late");

    // Lowering the cap drops several at once; a cap of 0 empties the list.
    session.addRecentMessage(ChatMessage(true, "x"), 2);
    EXPECT_EQ(texts(session), (std::vector<std::string>{"late", "x"}));
    session.insertRecentMessage(ChatMessage(true, "mid"), 1, 3);
    EXPECT_EQ(texts(session), (std::vector<std::string>{"late", "mid", "x"}));
    session.addRecentMessage(ChatMessage(true, "y"), 0);
    EXPECT_TRUE(session.recentMessages.empty());

    // Out-of-range arguments are clamped rather than trusted.
    session.insertRecentMessage(ChatMessage(true, "a"), 7, 10);
    session.insertRecentMessage(ChatMessage(true, "b"), -3, 10);
    EXPECT_EQ(texts(session), (std::vector<std::string>{"b", "a"}));
    session.addRecentMessage(ChatMessage(true, "c"), -1);
    EXPECT_TRUE(session.recentMessages.empty());
}

TEST(SessionSnapshot, RemoteAndNativeAppModeFlags) {
    SessionSnapshot session = makeSession();
    EXPECT_FALSE(session.isRemote());
    session.remoteHostId = " \n ";
    EXPECT_FALSE(session.isRemote());
    session.remoteHostId = "h1";
    EXPECT_TRUE(session.isRemote());

    struct Row {
        std::optional<std::string> bundle;
        std::string source;
        bool nativeApp;
    };
    const Row rows[] = {
        {std::nullopt, "codex", false},
        {"com.openai.codex", "claude", false},
        {"com.openai.codex", "codex", true},
        {"com.anthropic.claudefordesktop", "claude", true},
        {"com.OpenAI.codex", "codex", false}, // bundle ids compare exactly
        {"com.googlecode.iterm2", "claude", false},
    };
    for (const auto& row : rows) {
        session.termBundleId = row.bundle;
        session.source = row.source;
        EXPECT_EQ(session.isNativeAppMode(), row.nativeApp)
            << row.bundle.value_or("(none)") << " / " << row.source;
    }
}

TEST(SessionSnapshot, BackgroundWorkAndActiveSubagents) {
    SessionSnapshot session = makeSession();
    EXPECT_FALSE(session.holdsBackgroundWork());
    session.backgroundTasks.push_back({"t1", std::nullopt, "watch logs", kSnapshotT0, false, false, true});
    EXPECT_FALSE(session.holdsBackgroundWork()) << "monitors alone are no background work";
    session.backgroundTasks.push_back({"t2", "b2", "npm run dev", kSnapshotT0, false, false, false});
    EXPECT_TRUE(session.holdsBackgroundWork());

    const testing::TestClock stepping = steppingClock();
    const std::pair<const char*, AgentActivity> subagents[] = {
        {"a", AgentActivity::working},    {"b", AgentActivity::workingBackground},
        {"c", AgentActivity::needsInput}, {"d", AgentActivity::finishedFlare},
        {"e", AgentActivity::idle},
    };
    for (const auto& [id, activity] : subagents) {
        SubagentState subagent(id, "Explore", stepping.clock());
        subagent.status = activity;
        session.subagents.emplace(id, subagent);
    }
    EXPECT_EQ(session.activeSubagentCount(), 3);
}

TEST(SessionSnapshot, AgentListStateWordAndRetention) {
    SessionSnapshot session = makeSession();
    struct WordRow {
        bool listOnly;
        ClaudeAgentList::Activity activity;
        bool suppressed;
    };
    const WordRow words[] = {
        {true, ClaudeAgentList::Activity::waiting, true},   {true, ClaudeAgentList::Activity::unknown, true},
        {true, ClaudeAgentList::Activity::working, false},  {true, ClaudeAgentList::Activity::idle, false},
        {false, ClaudeAgentList::Activity::waiting, false},
    };
    for (const auto& row : words) {
        session.claudeAgentListOnly = row.listOnly;
        session.claudeAgentListActivity = row.activity;
        EXPECT_EQ(session.claudeAgentListSuppressesStateWord(), row.suppressed);
    }

    struct RetainRow {
        const char* name;
        void (*setUp)(SessionSnapshot&);
        bool retained;
    };
    const RetainRow rows[] = {
        {"plain idle card", [](SessionSnapshot&) {}, false},
        {"list-only card needing input without prompts",
         [](SessionSnapshot& s) {
             s.claudeAgentListOnly = true;
             s.status = AgentActivity::needsInput;
         },
         false},
        {"list-only card with an unseen failure",
         [](SessionSnapshot& s) {
             s.claudeAgentListOnly = true;
             s.status = AgentActivity::needsInput;
             s.failure = FailureInfo{"boom", std::nullopt, kSnapshotT0};
         },
         true},
        {"list-only card whose failure was seen",
         [](SessionSnapshot& s) {
             s.claudeAgentListOnly = true;
             s.failure = FailureInfo{"boom", std::nullopt, kSnapshotT0};
             s.failureAcknowledged = true;
         },
         false},
        {"archived list-only card",
         [](SessionSnapshot& s) {
             s.claudeAgentListOnly = true;
             s.archived = true;
         },
         true},
        {"parked card", [](SessionSnapshot& s) { s.parked = true; }, true},
        {"card marked done", [](SessionSnapshot& s) { s.manuallyDone = true; }, true},
        {"list-only card with an open prompt",
         [](SessionSnapshot& s) {
             s.claudeAgentListOnly = true;
             s.openPrompt({"p", PromptKind::question, PromptOrigin::socket, kSnapshotT0}, kSnapshotT0);
         },
         true},
        {"list-only card with the needs-you latch",
         [](SessionSnapshot& s) {
             s.claudeAgentListOnly = true;
             s.needsYouDismissLatch = true;
         },
         false},
        {"hooked card with the needs-you latch", [](SessionSnapshot& s) { s.needsYouDismissLatch = true; },
         true},
        {"hooked card needing input", [](SessionSnapshot& s) { s.status = AgentActivity::needsInput; }, true},
        {"hooked working card", [](SessionSnapshot& s) { s.status = AgentActivity::working; }, false},
    };
    for (const auto& row : rows) {
        SessionSnapshot card = makeSession();
        row.setUp(card);
        EXPECT_EQ(card.retainsMissingClaudeAgentListSession(), row.retained) << row.name;
    }
}

TEST(SessionSnapshot, SetStatusStampsOnlyBucketChangesAndClosesPromptsOutsideNeedsInput) {
    SessionSnapshot session = makeSession();
    const TimePoint born = session.enteredBucketAt;
    session.setStatus(AgentActivity::finishedFlare, kSnapshotT0 + seconds{10});
    EXPECT_EQ(session.enteredBucketAt, born) << "idle to finishedFlare stays in one bucket";
    session.setStatus(AgentActivity::working, kSnapshotT0 + seconds{20});
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0 + seconds{20});
    session.setStatus(AgentActivity::workingBackground, kSnapshotT0 + seconds{30});
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0 + seconds{20});

    session.openPrompt({"q1", PromptKind::question, PromptOrigin::socket, kSnapshotT0 + seconds{40}},
                       kSnapshotT0 + seconds{40});
    EXPECT_EQ(session.status, AgentActivity::needsInput);
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0 + seconds{40});
    session.setStatus(AgentActivity::needsInput, kSnapshotT0 + seconds{50});
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0 + seconds{40});
    EXPECT_EQ(session.openPrompts.size(), 1u);
    session.setStatus(AgentActivity::working, kSnapshotT0 + seconds{60});
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0 + seconds{60});
    EXPECT_TRUE(session.openPrompts.empty());
}

TEST(SessionSnapshot, OpeningAPromptTwiceKeepsTheFirstAndPermissionsShowFirst) {
    SessionSnapshot session = makeSession();
    EXPECT_EQ(session.displayedPromptKind(), std::nullopt);
    session.openPrompt({"a", PromptKind::question, PromptOrigin::socket, kSnapshotT0}, kSnapshotT0);
    EXPECT_EQ(session.displayedPromptKind(), PromptKind::question);
    EXPECT_TRUE(session.isWaitingOnQuestion());
    EXPECT_FALSE(session.isWaitingOnPermission());

    session.openPrompt({"a", PromptKind::permission, PromptOrigin::witness, kSnapshotT0 + seconds{5}},
                       kSnapshotT0 + seconds{5});
    ASSERT_EQ(session.openPrompts.size(), 1u);
    EXPECT_EQ(session.openPrompts[0],
              (OpenPrompt{"a", PromptKind::question, PromptOrigin::socket, kSnapshotT0}));

    session.openPrompt({"b", PromptKind::permission, PromptOrigin::socket, kSnapshotT0}, kSnapshotT0);
    EXPECT_EQ(session.displayedPromptKind(), PromptKind::permission);
    EXPECT_TRUE(session.isWaitingOnPermission());
    EXPECT_FALSE(session.isWaitingOnQuestion());
    EXPECT_FALSE(session.isAtRest());

    // A prompt reopened on a resting card moves it back to needsInput and stamps the bucket.
    session.setStatus(AgentActivity::idle, kSnapshotT0 + seconds{7});
    EXPECT_TRUE(session.isAtRest());
    EXPECT_FALSE(session.isWaitingOnPermission() || session.isWaitingOnQuestion());
    session.openPrompt({"b", PromptKind::permission, PromptOrigin::socket, kSnapshotT0},
                       kSnapshotT0 + seconds{9});
    EXPECT_EQ(session.status, AgentActivity::needsInput);
    EXPECT_EQ(session.enteredBucketAt, kSnapshotT0 + seconds{9});
}

TEST(SessionSnapshot, FailuresAndSubagentDeaths) {
    SessionSnapshot session = makeSession();
    EXPECT_FALSE(session.holdsUnseenFailure());
    session.failure = FailureInfo{"API Error", std::nullopt, kSnapshotT0};
    EXPECT_TRUE(session.holdsUnseenFailure());
    session.failureAcknowledged = true;
    EXPECT_FALSE(session.holdsUnseenFailure());

    session.reapedSubagentDeaths["a"] = {"Explore", "went silent", false, std::nullopt, false, false};
    session.reapedSubagentDeaths["b"] = {"Explore", "limit", false, std::nullopt, true, false};
    session.reapedSubagentDeaths["c"] = {"Plan", "server", true, kSnapshotT0, false, true};
    EXPECT_EQ(session.stoppedSubagentCount(), 1);
}

TEST(SessionSnapshot, SyntheticPromptIdsArePlainConcatenations) {
    EXPECT_EQ(SessionSnapshot::legacyPromptId(PromptKind::permission, "s1"), "legacy:permission:s1");
    EXPECT_EQ(SessionSnapshot::legacyPromptId(PromptKind::question, " s1 "), "legacy:question: s1 ");
    EXPECT_EQ(SessionSnapshot::notificationPromptId("s1"), "notification:s1");
    EXPECT_EQ(SessionSnapshot::elicitationPromptId("remote:h:s"), "elicitation:remote:h:s");
    EXPECT_EQ(SessionSnapshot::witnessPromptId(""), "witness:");
    EXPECT_EQ(SessionSnapshot::childTaskPromptId("child"), "child-task:child");
}

TEST(SessionSnapshot, TitleSourcesReadOnlyTheirCaseNames) {
    for (auto source : {SessionTitleSource::codexThreadName, SessionTitleSource::codexAppServerThreadName,
                        SessionTitleSource::claudeCustomTitle, SessionTitleSource::claudeAiTitle})
        EXPECT_EQ(enumFromRaw<SessionTitleSource>(rawValue(source)), source);
    EXPECT_EQ(rawValue(SessionTitleSource::codexAppServerThreadName), "codexAppServerThreadName");
    EXPECT_EQ(enumFromRaw<SessionTitleSource>("claudeaititle"), std::nullopt);
    EXPECT_LT(SessionTitleSource::codexThreadName, SessionTitleSource::claudeAiTitle);
}

TEST(SessionSnapshot, RestPhasesAndAgentListActivitiesReadOnlyTheirCaseNames) {
    for (auto phase : {SessionRestPhase::pending, SessionRestPhase::dormant})
        EXPECT_EQ(enumFromRaw<SessionRestPhase>(rawValue(phase)), phase);
    EXPECT_EQ(rawValue(SessionRestPhase::dormant), "dormant");
    EXPECT_EQ(enumFromRaw<SessionRestPhase>("Pending"), std::nullopt);

    const std::pair<ClaudeAgentList::Activity, const char*> activities[] = {
        {ClaudeAgentList::Activity::working, "working"},
        {ClaudeAgentList::Activity::waiting, "waiting"},
        {ClaudeAgentList::Activity::idle, "idle"},
        {ClaudeAgentList::Activity::unknown, "unknown"},
    };
    for (const auto& [activity, raw] : activities) {
        EXPECT_EQ(rawValue(activity), raw);
        EXPECT_EQ(enumFromRaw<ClaudeAgentList::Activity>(raw), activity);
    }
    EXPECT_EQ(enumFromRaw<ClaudeAgentList::Activity>("Waiting"), std::nullopt);
    EXPECT_EQ(enumFromRaw<ClaudeAgentList::Activity>(""), std::nullopt);
}

TEST(SessionSnapshot, NamesAgentSourcesLikeTheSourceVocabulary) {
    EXPECT_EQ(SessionSnapshot::normalizedSupportedSource(" Claude "), "claude");
    EXPECT_EQ(SessionSnapshot::normalizedSupportedSource(std::nullopt), std::nullopt);
}

} // namespace
} // namespace vidav
