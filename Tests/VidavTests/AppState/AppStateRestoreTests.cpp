// The previous run's cards coming back at start-up, on a real AppState with real helper processes and the
// real sessions file.
#include "AppStateTestSupport.h"
#include "PeerProcess.h"
#include "TestSupport.h"
#include "Vidav/Codex/CodexRestoreProofChannel.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

/// A running helper for a saved card to point at; ended by the destructor.
struct Helper {
    TemporaryDirectory folder{"vidav-restore-helper"};
    PeerProcess process{{"/bin/sleep", "600"}, {}, folder.path() / "out.log"};
    std::int32_t pid() const { return static_cast<std::int32_t>(process.pid()); }
    TimePoint started() const { return *ProcessInfo::startTime(pid()); }
};

/// A pid that certainly ran and is certainly gone: a child started and reaped.
std::int32_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<std::int32_t>(child);
}

struct AppStateRestoreTest : ::testing::Test {
    TemporaryDirectory folder{"vidav-restore"};
    std::filesystem::path file = folder.path() / "sessions.json";
    std::unique_ptr<AppStateFixture> app;
    CodexLiveThreadEvidence evidence;
    std::set<std::string> daemonThreads;
    int evidenceReads = 0;
    int daemonReads = 0;

    void SetUp() override {
        SessionPersistence::setDefaultDirectoryOverride(folder.path());
        app = std::make_unique<AppStateFixture>();
        app->state->restoreChannel().setReaders(
            [this] {
                ++evidenceReads;
                return evidence;
            },
            [this] {
                ++daemonReads;
                return daemonThreads;
            });
    }
    void TearDown() override {
        app.reset();
        SessionPersistence::setDefaultDirectoryOverride(std::nullopt);
    }

    TimePoint now() const { return app->clock.now(); }
    AppState& state() { return *app->state; }
    const SessionMap& cards() { return app->state->cards(); }

    /// A Claude card last active `age` ago, with a prompt unless told otherwise.
    PersistedSession record(const std::string& id, Duration age = 1min,
                            std::optional<std::string> prompt = "fix the build") {
        PersistedSession saved;
        saved.sessionId = id;
        saved.source = "claude";
        saved.cwd = "/home/dev/app";
        saved.startTime = now() - 2h;
        saved.lastActivity = now() - age;
        saved.lastUserPrompt = std::move(prompt);
        return saved;
    }
    /// A Codex card run in a terminal, for thread `thread`.
    PersistedSession codexRecord(const std::string& id, Duration age,
                                 std::optional<std::string> prompt = {}) {
        PersistedSession saved = record(id, age, std::move(prompt));
        saved.source = "codex";
        saved.termApp = "iTerm.app";
        saved.tmuxPane = "%3";
        return saved;
    }

    /// Restores `records` and lets the save the restore arms run.
    void restoreAndSave(const std::vector<PersistedSession>& records) {
        state().restoreChannel().restore(records);
        app->queue.advance(AppState::saveDelay);
    }

    std::set<std::string> keys() {
        std::set<std::string> found;
        for (const auto& entry : cards())
            found.insert(entry.first);
        return found;
    }
    /// The ids the sessions file lists.
    std::set<std::string> fileIds() {
        std::set<std::string> ids;
        const auto records = SessionPersistence::decodeRecords(readFile(file));
        EXPECT_TRUE(records.has_value());
        for (const auto& saved : records.value_or(std::vector<PersistedSession>{}))
            ids.insert(saved.sessionId);
        return ids;
    }
};

TEST_F(AppStateRestoreTest, RecentOrKeptRecordsComeBackAndHusksDoNot) {
    struct Case {
        const char* id;
        PersistedSession saved;
        bool comesBack;
    };
    const auto with = [](PersistedSession saved, const std::function<void(PersistedSession&)>& change) {
        change(saved);
        return saved;
    };
    const Duration old = 31min;
    std::vector<Case> cases{
        {"exactly-at-cutoff", record("exactly-at-cutoff", 1800s), false},
        {"just-inside", record("just-inside", 1799s), true},
        {"old-plain", record("old-plain", old), false},
        {"old-parked", with(record("old-parked", old), [](auto& r) { r.parked = true; }), true},
        {"old-archived", with(record("old-archived", old), [](auto& r) { r.archived = true; }), true},
        {"old-failed", with(record("old-failed", old), [](auto& r) { r.failureReason = "API error"; }), true},
        {"old-resting",
         with(record("old-resting", old), [](auto& r) { r.manualRestPhase = SessionRestPhase::dormant; }),
         true},
        {"old-done", with(record("old-done", old), [](auto& r) { r.manuallyDone = true; }), true},
        {"old-stalled",
         with(record("old-stalled", old),
              [&](auto& r) { r.limitStall = LimitStall{.sentence = "limit", .occurredAt = now() - old}; }),
         true},
        {"husk", record("husk", 1min, std::nullopt), false},
        {"cursor-with-closed-children",
         with(record("cursor-with-closed-children", 1min, std::nullopt),
              [](auto& r) {
                  r.source = "cursor-cli";
                  r.closedSubagentIds = std::vector<std::string>{"child"};
              }),
         true},
        {"unsupported", with(record("unsupported"), [](auto& r) { r.source = "not-an-agent"; }), false},
    };
    std::vector<PersistedSession> records;
    std::set<std::string> expected;
    for (const Case& each : cases) {
        records.push_back(each.saved);
        if (each.comesBack)
            expected.insert(each.id);
    }
    restoreAndSave(records);
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(fileIds(), expected) << "the file holds exactly the survivors";

    const SessionSnapshot& inside = cards().at("just-inside");
    EXPECT_EQ(inside.status, AgentActivity::idle);
    EXPECT_EQ(inside.cliPid, std::nullopt);
    ASSERT_EQ(inside.recentMessages.size(), 1u);
    EXPECT_EQ(inside.recentMessages[0].text, "fix the build");
    EXPECT_TRUE(inside.recentMessages[0].isUser);
    EXPECT_EQ(inside.enteredBucketAt, now() - 1799s);
    EXPECT_EQ(cards().at("old-stalled").limitStall->sentence, "limit");
    EXPECT_EQ(evidenceReads, 0) << "no Codex record, no look at the Codex processes";
    EXPECT_EQ(daemonReads, 0);
}

TEST_F(AppStateRestoreTest, ACardThatExistsStaysAndTwoRecordsOfOneIdGiveTheFirst) {
    SessionSnapshot& live = app->addCard("live", AgentActivity::working);
    live.sessionTitle = "from a hook";
    PersistedSession savedLive = record("live");
    savedLive.sessionTitle = "from the file";
    PersistedSession first = record("twice");
    first.sessionTitle = "first";
    PersistedSession second = record("twice");
    second.sessionTitle = "second";
    restoreAndSave({savedLive, first, second});
    EXPECT_EQ(cards().at("live").sessionTitle, "from a hook");
    EXPECT_EQ(cards().at("live").status, AgentActivity::working);
    EXPECT_EQ(cards().at("twice").sessionTitle, "first");
    EXPECT_EQ(fileIds(), (std::set<std::string>{"live", "twice"}));
}

TEST_F(AppStateRestoreTest, APidComesBackOnlyWhileItIsStillTheSameProcess) {
    Helper helper;
    ASSERT_GT(helper.pid(), 0);
    const TimePoint started = helper.started();
    struct Case {
        const char* id;
        std::optional<std::int32_t> pid;
        std::optional<TimePoint> savedStart;
        bool keepsPid;
    };
    const std::int32_t gone = deadPid();
    const Case cases[] = {
        {"same-start", helper.pid(), started, true},
        // This run's boot time, and so every start time, may have moved by a second.
        {"a-second-off", helper.pid(), started - 1s, true},
        {"two-seconds-off", helper.pid(), started + 2s, false},
        {"no-saved-start", helper.pid(), std::nullopt, true},
        {"dead", gone, started, false},
        {"no-pid", std::nullopt, std::nullopt, false},
    };
    std::vector<PersistedSession> records;
    for (const Case& each : cases) {
        PersistedSession saved = record(each.id);
        saved.cliPid = each.pid;
        saved.cliStartTime = each.savedStart;
        records.push_back(saved);
    }
    restoreAndSave(records);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.id);
        const SessionSnapshot& card = cards().at(each.id);
        EXPECT_EQ(card.cliPid.has_value(), each.keepsPid);
        if (each.keepsPid && each.savedStart) {
            EXPECT_EQ(card.cliStartTime, started) << "the start as this run reads it, so the watch holds";
        }
        if (!each.keepsPid) {
            EXPECT_EQ(card.cliStartTime, std::nullopt);
        }
    }
    for (const Case& each : cases)
        EXPECT_NE(std::find(app->processes->calls.begin(), app->processes->calls.end(),
                            std::string("monitor ") + each.id),
                  app->processes->calls.end())
            << "every restored card is watched or looked for: " << each.id;
}

TEST_F(AppStateRestoreTest, ASavedFailureWaitsForTheUserAndIsATombstoneOnlyWithoutItsProcess) {
    Helper helper;
    PersistedSession dead = record("dead", 40min);
    dead.failureReason = "API error";
    dead.failureRecoveryHint = "retry";
    dead.cliPid = deadPid();
    PersistedSession live = record("live", 40min);
    live.failureReason = "API error";
    live.failureOccurredAt = now() - 45min;
    live.cliPid = helper.pid();
    live.cliStartTime = helper.started();
    restoreAndSave({dead, live});

    const SessionSnapshot& tombstone = cards().at("dead");
    EXPECT_EQ(tombstone.status, AgentActivity::needsInput);
    EXPECT_TRUE(tombstone.isTombstone);
    EXPECT_FALSE(tombstone.failureAcknowledged);
    ASSERT_TRUE(tombstone.failure.has_value());
    EXPECT_EQ(tombstone.failure->recoveryHint, "retry");
    EXPECT_EQ(tombstone.failure->occurredAt, now() - 40min) << "dated by the last activity when undated";

    const SessionSnapshot& running = cards().at("live");
    EXPECT_EQ(running.status, AgentActivity::needsInput);
    EXPECT_FALSE(running.isTombstone);
    EXPECT_EQ(running.failure->occurredAt, now() - 45min);
    EXPECT_EQ(state().activeSessionId(), "dead") << "the first card that is not idle";
}

TEST_F(AppStateRestoreTest, StaleCodexTerminalCardsComeBackOnTheEvidenceOfTheRunningCodex) {
    evidence.ownHeld = {"thread-live"};
    evidence.resumed = {"thread-resumed"};
    evidence.daemonHeld = {"thread-daemon"};
    PersistedSession live = codexRecord("card-live", 2h);
    live.providerSessionId = "thread-live";
    PersistedSession trial = codexRecord("thread-resumed", 2h);
    PersistedSession daemon = codexRecord("thread-daemon", 2h);
    PersistedSession gone = codexRecord("thread-gone", 2h);
    // A card of the desktop app is no terminal card: the evidence does not speak for it.
    PersistedSession app = codexRecord("codexapp:thread-live", 2h);
    app.termBundleId = "com.openai.codex";
    restoreAndSave({live, trial, daemon, gone, app});

    EXPECT_EQ(keys(), (std::set<std::string>{"card-live", "thread-daemon", "thread-resumed"}));
    EXPECT_FALSE(state().codexRestoreProof().trials().contains("card-live"));
    EXPECT_EQ(state().codexRestoreProof().trials().at("thread-resumed"), now());
    EXPECT_TRUE(state().codexRestoreProof().trials().contains("thread-daemon"));
    EXPECT_EQ(evidenceReads, 1) << "read once for the whole run";
}

TEST_F(AppStateRestoreTest, ADaemonHeldThreadForgetsItsTerminalAndNoTerminalCodexCardKeepsAPid) {
    Helper helper;
    daemonThreads = {"thread-daemon"};
    PersistedSession daemon = codexRecord("thread-daemon", 1min, "go on");
    daemon.cliPid = helper.pid();
    daemon.cliStartTime = helper.started();
    daemon.capturedEnvironment = std::map<std::string, std::string>{{"TERM_PROGRAM", "iTerm.app"}};
    PersistedSession terminal = codexRecord("thread-terminal", 1min, "go on");
    terminal.cliPid = helper.pid();
    terminal.cliStartTime = helper.started();
    PersistedSession known = codexRecord("thread-known", 1min, "go on");
    known.codexDaemonHosted = false;
    restoreAndSave({daemon, terminal, known});

    const SessionSnapshot& hosted = cards().at("thread-daemon");
    EXPECT_EQ(hosted.codexDaemonHosted, true);
    EXPECT_EQ(hosted.termApp, std::nullopt);
    EXPECT_EQ(hosted.tmuxPane, std::nullopt);
    EXPECT_TRUE(hosted.capturedEnvironment.empty());
    EXPECT_EQ(hosted.cliPid, std::nullopt);

    const SessionSnapshot& local = cards().at("thread-terminal");
    EXPECT_EQ(local.codexDaemonHosted, std::nullopt);
    EXPECT_EQ(local.termApp, "iTerm.app");
    EXPECT_EQ(local.cliPid, std::nullopt) << "a terminal Codex card's process is looked for again";
    EXPECT_EQ(cards().at("thread-known").codexDaemonHosted, false);
    EXPECT_EQ(daemonReads, 1);
    EXPECT_EQ(evidenceReads, 0) << "every record had a prompt and was recent";
}

TEST_F(AppStateRestoreTest, ADesktopAppCardFoldsIntoItsThreadCard) {
    PersistedSession app = record("codexapp:T");
    app.source = "codex";
    app.termBundleId = "com.openai.codex";
    app.codexAppBundleIsProcessGuess = true;
    app.sessionTitle = "Fix the login";
    app.sessionTitleSource = SessionTitleSource::codexAppServerThreadName;
    app.cwd = "/home/dev/login";
    app.transcriptPath = folder.path().string() + "/rollout-T.jsonl";
    app.limitStall = LimitStall{.sentence = "limit", .occurredAt = now() - 1min};
    app.parked = true;
    PersistedSession thread = record("T");
    thread.source = "codex";
    thread.cwd.reset();
    thread.termBundleId = "com.openai.codex";
    // A "claude" card of the same thread and a key with nothing after the prefix are left alone.
    PersistedSession otherApp = record("codexapp:C");
    otherApp.source = "codex";
    otherApp.termBundleId = "com.openai.codex";
    PersistedSession claude = record("C");
    PersistedSession bare = record("codexapp:");
    bare.source = "codex";
    bare.termBundleId = "com.openai.codex";
    writeFile(app.transcriptPath.value(), "");
    restoreAndSave({app, thread, otherApp, claude, bare});

    EXPECT_EQ(keys(), (std::set<std::string>{"C", "T", "codexapp:", "codexapp:C"}));
    const SessionSnapshot& merged = cards().at("T");
    EXPECT_EQ(merged.sessionTitle, "Fix the login");
    EXPECT_EQ(merged.sessionTitleSource, SessionTitleSource::codexAppServerThreadName);
    EXPECT_EQ(merged.cwd, "/home/dev/login");
    EXPECT_EQ(merged.transcriptPath, app.transcriptPath);
    EXPECT_EQ(merged.providerSessionId, "T");
    ASSERT_TRUE(merged.limitStall.has_value());
    EXPECT_EQ(merged.limitStall->sentence, "limit");
    EXPECT_TRUE(merged.parked) << "the user's marks move over";
    EXPECT_EQ(state().transcriptChannel().attachedPaths().count("T"), 1u)
        << "the thread card follows its transcript";
    EXPECT_EQ(fileIds(), keys());
}

TEST_F(AppStateRestoreTest, AThreadCardKeepsWhatItHas) {
    PersistedSession app = record("codexapp:T");
    app.source = "codex";
    app.termBundleId = "com.openai.codex";
    app.sessionTitle = "app title";
    app.limitStall = LimitStall{.sentence = "app limit", .occurredAt = now() - 1min};
    PersistedSession thread = record("T");
    thread.source = "codex";
    thread.termBundleId = "com.openai.codex";
    thread.sessionTitle = "own title";
    thread.limitStall = LimitStall{.sentence = "own limit", .occurredAt = now() - 2min};
    restoreAndSave({app, thread});
    EXPECT_FALSE(cards().contains("codexapp:T"));
    EXPECT_EQ(cards().at("T").sessionTitle, "own title");
    EXPECT_EQ(cards().at("T").limitStall->sentence, "own limit");
}

TEST_F(AppStateRestoreTest, FocusGoesToTheFirstBusyCardElseTheSmallestKeyAndAFocusSetStays) {
    restoreAndSave({record("b"), record("a"), record("c")});
    EXPECT_EQ(state().activeSessionId(), "a");

    TearDown();
    SetUp();
    app->addCard("mine", AgentActivity::idle);
    state().setActiveSessionId("mine");
    restoreAndSave({record("a")});
    EXPECT_EQ(state().activeSessionId(), "mine");
}

TEST_F(AppStateRestoreTest, TheFileRoundTripsAndIsNeverRemoved) {
    // A file our own save wrote, then an older hand-edited record: fewer fields, an unknown one, and a rest
    // phase in a letter case this version does not know.
    {
        AppStateFixture previous;
        SessionSnapshot& card = previous.addCard("saved", AgentActivity::working);
        card.source = "claude";
        card.cwd = "/home/dev/saved";
        card.lastUserPrompt = "ship it";
        card.lastAssistantMessage = "shipped";
        card.parked = true;
        card.monitorTaskIds = {"t1"};
        previous.state->saveSessionsNow();
    }
    auto saved = parseJSON(readFile(file));
    ASSERT_TRUE(saved.has_value());
    saved->push_back(JSONValue{{"sessionId", "hand"},
                               {"source", "claude"},
                               {"startTime", "2026-12-16T22:00:00Z"},
                               {"lastActivity", "2026-12-16T23:55:00Z"},
                               {"lastUserPrompt", "an older prompt"},
                               {"manualRestPhase", "Pending"},
                               {"someFieldOfLater", 3}});
    writeFile(file, saved->dump());

    state().startSessionDiscovery();
    ASSERT_EQ(keys(), (std::set<std::string>{"hand", "saved"}));
    EXPECT_EQ(cards().at("hand").manualRestPhase, std::nullopt);
    EXPECT_EQ(cards().at("hand").lastUserPrompt, "an older prompt");
    const SessionSnapshot& back = cards().at("saved");
    EXPECT_TRUE(back.parked);
    EXPECT_EQ(back.monitorTaskIds, (std::set<std::string>{"t1"}));
    ASSERT_EQ(back.recentMessages.size(), 2u);
    EXPECT_EQ(back.recentMessages[1].text, "shipped");
    EXPECT_FALSE(back.recentMessages[1].isUser);
    ASSERT_TRUE(std::filesystem::exists(file)) << "the restore rewrites the file, it never removes it";
    EXPECT_EQ(fileIds(), (std::set<std::string>{"hand", "saved"}));

    // What the restore wrote comes back the same way in the next run.
    const std::string written = readFile(file);
    TearDown();
    SetUp();
    state().startSessionDiscovery();
    EXPECT_EQ(keys(), (std::set<std::string>{"hand", "saved"}));
    EXPECT_TRUE(cards().at("saved").parked);
    EXPECT_EQ(readFile(file), written);
}

TEST_F(AppStateRestoreTest, AnEmptyListStillSavesAndRefreshes) {
    writeFile(file, R"([{"sessionId":"old","source":"claude","startTime":"2026-12-16T10:00:00Z",)"
                    R"("lastActivity":"2026-12-16T10:00:00Z"}])");
    const auto refreshes = state().derivedStateRefreshCount();
    restoreAndSave({});
    EXPECT_EQ(readFile(file), "[]");
    EXPECT_GT(state().derivedStateRefreshCount(), refreshes);
}

TEST_F(AppStateRestoreTest, ThePreviousFileStandsWholeUntilTheRestoresSaveRunsAfterTheLaunch) {
    const std::string previous =
        R"([{"sessionId":"kept","source":"claude","lastUserPrompt":"fix the build"},)"
        R"( {"sessionId":"old","source":"claude"}])"
        "\n";
    writeFile(file, previous);
    std::vector<std::set<std::string>> savedAtCensus;
    app->visibility->onCensus = [&] { savedAtCensus.push_back(fileIds()); };
    state().restoreChannel().restore({record("kept"), record("old", 2h)});
    EXPECT_EQ(keys(), std::set<std::string>{"kept"});
    EXPECT_EQ(readFile(file), previous) << "the launch rewrote the file before the panel";
    EXPECT_TRUE(app->visibility->censuses.empty());
    app->queue.advance(AppState::saveDelay - std::chrono::milliseconds{1});
    EXPECT_EQ(readFile(file), previous);
    app->queue.advance(std::chrono::milliseconds{1});
    EXPECT_EQ(fileIds(), std::set<std::string>{"kept"});
    EXPECT_EQ(savedAtCensus, (std::vector<std::set<std::string>>{{"kept"}}));
}

TEST_F(AppStateRestoreTest, TheRestoreEndsWithOneCensusOfTheSurvivorsAfterTheFileIsRewritten) {
    std::vector<std::set<std::string>> savedAtCensus;
    app->visibility->onCensus = [&] { savedAtCensus.push_back(fileIds()); };
    restoreAndSave({record("kept"), record("husk", 1min, std::nullopt), record("old", 2h)});
    ASSERT_EQ(app->visibility->censuses, (std::vector<std::vector<std::string>>{{"kept"}}));
    EXPECT_EQ(savedAtCensus, (std::vector<std::set<std::string>>{{"kept"}}));
}

TEST_F(AppStateRestoreTest, SavedFieldsComeBackAsTheCardKeepsThem) {
    PersistedSession chat = record("chat", 3h);
    chat.source = "claudechat";
    chat.archived = true;
    chat.archivedAt = now() - 3h;
    chat.archivedAppTitle = "  Trip plan  ";
    PersistedSession off = chat;
    off.sessionId = "virare-off";
    off.source = "virare";
    PersistedSession live = record("live");
    live.archivedAt = now() - 1h; // left from an archive that was undone
    live.capturedEnvironment = std::map<std::string, std::string>{
        {"TMUX_PANE", "%1"}, {"AWS_SECRET_ACCESS_KEY", "never kept"}, {"TERM_PROGRAM", ""}};
    live.inheritedEnvironment = std::map<std::string, std::string>{{"HERDR_PANE_ID", "p4"}};
    live.accountFirst = PersistedAccountObservation{"acct-1", "/home/dev/.claude", now() - 2h};
    live.accountSignedOut = true;
    live.serverWait = ServerWait{};
    app->settings.setValue("cli_enabled_virare", false);
    restoreAndSave({chat, off, live});

    EXPECT_EQ(cards().at("chat").claudechatTitle, "Trip plan");
    EXPECT_EQ(cards().at("chat").archivedAt, now() - 3h);
    EXPECT_EQ(cards().at("virare-off").virareTitle, std::nullopt) << "its integration is off";
    const SessionSnapshot& card = cards().at("live");
    EXPECT_EQ(card.archivedAt, std::nullopt);
    EXPECT_EQ(card.capturedEnvironment, (EnvironmentVariables{{"TMUX_PANE", "%1"}}));
    EXPECT_EQ(card.inheritedEnvironment, (EnvironmentVariables{{"HERDR_PANE_ID", "p4"}}));
    EXPECT_TRUE(card.inheritedEnvironmentIsProcessGuess);
    ASSERT_TRUE(card.accountFirst.has_value());
    EXPECT_EQ(card.accountFirst->accountUuid, "acct-1");
    EXPECT_EQ(card.accountFirst->email, std::nullopt);
    EXPECT_TRUE(card.accountSignedOut);
    EXPECT_TRUE(card.serverWait.has_value());
}

} // namespace
} // namespace vidav::testing
