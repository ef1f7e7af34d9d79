// The previous run's cards over a small card store, with the readers of the running Codex processes, the
// trial, the queued reads and the focus as stand-ins: what a saved record brings back of its name, account
// and failure, which records come back over which cards, how often the process table is read, and how a
// desktop-app card of a Codex thread folds into the thread's card.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/SessionFacts/RestoreChannel.h"

#include "SmallCardStore.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The fixture stands for the channels a restored card's reads go to: each read and watch is queued; for the
/// merge of found sessions, which records the marks carried; for the trial, which records each card put on
/// it; for the transcripts, which record each card followed; and for the focus.
struct LoneRestore : ReturningReads,
                     TranscriptFollowing,
                     TitleReads,
                     GitProbes,
                     AccountResolution,
                     ProcessWatch,
                     UserMarkCarry,
                     CodexRestoreTrials,
                     CardFocus {
    TimePoint now = sys_days{year{2026} / 12 / 17};
    VidavClock clock{[this] { return now; }};
    test::SmallCardStore store;
    StatusEngine engine{clock, StatusConstants::standard};
    std::set<std::string> enabledSources{"claudechat"};
    CodexLiveThreadEvidence scanned;
    int scans = 0;
    int daemonScans = 0;
    std::map<std::string, TimePoint> trials;
    /// Each queued read and watch, as "what key".
    std::vector<std::string> queued;
    std::vector<std::pair<std::string, std::string>> handedOn;
    std::vector<std::pair<std::string, std::string>> marksCarried;
    std::vector<std::string> followed;
    std::optional<std::string> active;
    int saves = 0;
    ScriptedStateChores chores;
    std::unique_ptr<RestoreChannel> channel;

    void queue(const std::string& key) override { queued.push_back("returning " + key); }
    void refresh(const std::string& key, const std::optional<std::string>&, bool) override {
        queued.push_back("title " + key);
    }
    void maybeRefresh(const std::string& key, const std::optional<std::string>&,
                      const std::string&) override {
        queued.push_back("git " + key);
    }
    void maybeResolveAccount(const std::string& key) override { queued.push_back("account " + key); }
    void tryMonitorSession(const std::string& key) override { queued.push_back("watch " + key); }
    void startTrial(const std::string& key, TimePoint at) override { trials[key] = at; }
    void attachIfNeeded(const std::string& key) override { followed.push_back(key); }
    void carryUserMarks(const SessionSnapshot& old, const std::string& to) override {
        marksCarried.emplace_back(old.sessionTitle.value_or(""), to);
    }
    const std::optional<std::string>& activeSessionId() const override { return active; }
    void setActiveSessionId(std::optional<std::string> key) override { active = key; }

    LoneRestore() {
        RestoreChannel::Links links;
        links.clock = clock;
        links.engine = &engine;
        links.scanEvidence = [this] {
            ++scans;
            return scanned;
        };
        links.scanDaemonThreads = [this] {
            ++daemonScans;
            return std::set<std::string>{};
        };
        links.integrationEnabled = [this](const std::string& source) {
            return enabledSources.contains(source);
        };
        links.returning = this;
        links.titles = this;
        links.git = this;
        links.accounts = this;
        links.processes = this;
        links.restoreDrafts = [](const std::string&, const std::map<std::string, PromptDraft>&) {};
        links.handOnFailure = [this](const std::string& from, const std::string& to) {
            handedOn.emplace_back(from, to);
        };
        links.marks = this;
        links.transcripts = this;
        links.focus = this;
        links.chores = &chores;
        chores.onSave = [this] { ++saves; };
        channel = std::make_unique<RestoreChannel>(store, std::move(links));
        channel->bind(*this);
    }

    PersistedSession record(const std::string& id, Duration age = minutes(1),
                            const std::string& source = "claude") {
        PersistedSession saved;
        saved.sessionId = id;
        saved.source = source;
        saved.cwd = "/home/dev/app";
        saved.startTime = now - hours(2);
        saved.lastActivity = now - age;
        saved.lastUserPrompt = "fix the build";
        return saved;
    }
};

TEST(RestoreChannel, ARecordBringsBackItsStoredNameAccountAndFailure) {
    LoneRestore lone;
    PersistedSession saved = lone.record("named");
    saved.sessionTitle = "release branch";
    saved.sessionTitleSource = SessionTitleSource::codexAppServerThreadName;
    saved.claudeStore = "/home/dev/.claude-work";
    saved.accountFirst = PersistedAccountObservation{"uuid-1", "/home/dev/.claude-work", lone.now - hours(2)};
    saved.accountLatest =
        PersistedAccountObservation{"uuid-2", "/home/dev/.claude-work", lone.now - hours(1)};
    saved.accountSignedOut = true;
    saved.failureReason = "the API refused the key";
    saved.failureRecoveryHint = "sign in again";
    saved.failureOccurredAt = lone.now - minutes(3);

    lone.channel->restore({saved});
    ASSERT_TRUE(lone.store.sessions.contains("named"));
    const SessionSnapshot& card = lone.store.sessions.at("named");
    EXPECT_EQ(card.sessionTitle, "release branch");
    EXPECT_EQ(card.sessionTitleSource, SessionTitleSource::codexAppServerThreadName);
    EXPECT_EQ(card.claudeStore, "/home/dev/.claude-work");
    EXPECT_EQ(card.accountFirst, saved.accountFirst->observation());
    EXPECT_EQ(card.accountLatest, saved.accountLatest->observation());
    EXPECT_TRUE(card.accountSignedOut);
    ASSERT_TRUE(card.failure);
    EXPECT_EQ(card.failure->reason, "the API refused the key");
    EXPECT_EQ(card.failure->recoveryHint, "sign in again");
    EXPECT_EQ(card.failure->occurredAt, lone.now - minutes(3));
    EXPECT_FALSE(card.failureAcknowledged);
    EXPECT_TRUE(card.isTombstone) << "without its process the failure is all that is left";
    EXPECT_EQ(card.status, AgentActivity::needsInput);
    EXPECT_EQ(lone.queued, (std::vector<std::string>{"returning named", "title named", "git named",
                                                     "account named", "watch named"}));
    EXPECT_EQ(lone.active, "named");
    EXPECT_EQ(lone.saves, 1);
}

TEST(RestoreChannel, AnArchivedChatCardTakesItsSavedTitleOnlyWhileItsIntegrationIsOn) {
    for (const bool enabled : {true, false}) {
        LoneRestore lone;
        if (!enabled)
            lone.enabledSources.clear();
        PersistedSession saved = lone.record("chat", hours(5), "claudechat");
        saved.archived = true;
        saved.archivedAppTitle = "Trip plans";
        lone.channel->restore({saved});
        ASSERT_TRUE(lone.store.sessions.contains("chat")) << enabled;
        EXPECT_EQ(lone.store.sessions.at("chat").claudechatTitle,
                  enabled ? std::optional<std::string>("Trip plans") : std::nullopt)
            << enabled;
    }
}

TEST(RestoreChannel, ACardThatExistsStaysAndOnlyTheFirstOfTwoRecordsComesBack) {
    LoneRestore lone;
    SessionSnapshot hooked(lone.now, lone.clock);
    hooked.source = "claude";
    hooked.model = "from the hook";
    lone.store.sessions.emplace("hooked", hooked);
    PersistedSession over = lone.record("hooked");
    over.model = "from the file";
    PersistedSession first = lone.record("twice");
    first.lastUserPrompt = "first";
    PersistedSession second = lone.record("twice");
    second.lastUserPrompt = "second";

    lone.channel->restore({over, first, second});
    EXPECT_EQ(lone.store.sessions.at("hooked").model, "from the hook");
    EXPECT_EQ(lone.store.sessions.at("twice").lastUserPrompt, "first");
    EXPECT_EQ(lone.store.writes, 1) << "one card written";
    EXPECT_EQ(lone.active, "hooked") << "the smallest key when no card is busy";
}

TEST(RestoreChannel, TheProcessTableIsReadOnceAndOnlyForAStaleCodexTerminalRecord) {
    LoneRestore lone;
    lone.scanned.resumed = {"thread-resumed"};
    lone.channel->restore({lone.record("recent")});
    EXPECT_EQ(lone.scans, 0) << "a recent record with a prompt needs no evidence";

    PersistedSession resumed = lone.record("thread-resumed", hours(2), "codex");
    PersistedSession gone = lone.record("thread-gone", hours(2), "codex");
    lone.channel->restore({resumed, gone});
    EXPECT_EQ(lone.scans, 1);
    EXPECT_TRUE(lone.store.sessions.contains("thread-resumed"));
    EXPECT_FALSE(lone.store.sessions.contains("thread-gone"));
    EXPECT_EQ(lone.trials, (std::map<std::string, TimePoint>{{"thread-resumed", lone.now}}));

    int overrides = 0;
    lone.channel->setReaders(
        [&] {
            ++overrides;
            return CodexLiveThreadEvidence{};
        },
        {});
    EXPECT_EQ(lone.channel->readEvidence(), CodexLiveThreadEvidence{});
    EXPECT_EQ(overrides, 1) << "a reader that is set replaces the scan";
    EXPECT_EQ(lone.scans, 1);
    lone.channel->setReaders({}, {});
    (void)lone.channel->readEvidence();
    EXPECT_EQ(lone.scans, 2) << "an empty reader gives the scan back";
}

TEST(RestoreChannel, ADesktopAppCardFoldsIntoItsThreadCardFillingOnlyWhatItLacks) {
    LoneRestore lone;
    SessionSnapshot app(lone.now, lone.clock);
    app.source = "codex";
    app.sessionTitle = "from the app";
    app.cwd = "/app/folder";
    app.transcriptPath = "/app/rollout.jsonl";
    SessionSnapshot thread(lone.now, lone.clock);
    thread.source = "codex";
    thread.cwd = "/thread/folder";
    lone.store.sessions.emplace("codexapp:t1", app);
    lone.store.sessions.emplace("t1", thread);
    lone.store.sessions.emplace("codexapp:", app);

    lone.channel->reconcileCodexAppCards();
    ASSERT_EQ(lone.store.removals.size(), 1u);
    EXPECT_EQ(lone.store.removals[0].key, "codexapp:t1");
    EXPECT_EQ(lone.store.removals[0].reason, StatusRemovalReason::cardWithdrawn);
    const SessionSnapshot& folded = lone.store.sessions.at("t1");
    EXPECT_EQ(folded.sessionTitle, "from the app");
    EXPECT_EQ(folded.cwd, "/thread/folder") << "the thread card keeps its folder";
    EXPECT_EQ(folded.transcriptPath, "/app/rollout.jsonl");
    EXPECT_EQ(folded.providerSessionId, "t1");
    EXPECT_EQ(lone.handedOn, (std::vector<std::pair<std::string, std::string>>{{"codexapp:t1", "t1"}}));
    EXPECT_EQ(lone.marksCarried, (std::vector<std::pair<std::string, std::string>>{{"from the app", "t1"}}));
    EXPECT_EQ(lone.followed, std::vector<std::string>{"t1"});
    EXPECT_TRUE(lone.store.sessions.contains("codexapp:")) << "a key without a thread folds nowhere";
}

} // namespace
} // namespace vidav::testing
