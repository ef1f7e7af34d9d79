#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include "ZovirOrez/SessionFacts/SessionFileRecords.h"

#include "TestClock.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vidav {
namespace {

using namespace std::chrono;
using testing::TemporaryDirectory;
using testing::TestClock;

const TimePoint t0 = sys_days{2026y / December / 1} + hours{9};

struct SessionPersistenceTest : ::testing::Test {
    TemporaryDirectory temporary{"vidav-sessions"};
    std::filesystem::path folder = temporary.path() / "home" / ".vidav";
    TestClock testClock{t0};

    void SetUp() override { SessionPersistence::setDefaultDirectoryOverride(folder); }
    void TearDown() override { SessionPersistence::setDefaultDirectoryOverride(std::nullopt); }

    SessionSnapshot card() const { return SessionSnapshot(t0, testClock.clock()); }

    static JSONValue savedRecords(const SessionMap& cards,
                                  const SessionPersistence::DraftsBySession& drafts = {},
                                  const SessionPersistence::SourceEnabled& enabled = {}) {
        return JSONValue::parse(SessionPersistence::encode(cards, drafts, enabled));
    }
    static JSONValue savedRecord(const SessionSnapshot& card,
                                 const SessionPersistence::DraftsBySession& drafts = {},
                                 const SessionPersistence::SourceEnabled& enabled = {}) {
        const JSONValue records = savedRecords({{"s", card}}, drafts, enabled);
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? JSONValue() : records[0];
    }
};

TEST_F(SessionPersistenceTest, CardsThatMustNotComeBackAreNeverWritten) {
    EXPECT_EQ(SessionPersistence::encode({}, {}, {}), "[]");

    SessionSnapshot remote = card();
    remote.remoteHostId = "host-1";
    remote.archived = true;
    SessionSnapshot sealed = card();
    sealed.exitSealed = true;
    sealed.parked = true;
    SessionSnapshot censusOnly = card();
    censusOnly.claudeAgentListOnly = true;
    censusOnly.setStatus(AgentActivity::needsInput, t0); // waiting, but nothing keeps it
    EXPECT_EQ(SessionPersistence::encode({{"a", remote}, {"b", sealed}, {"c", censusOnly}}, {}, {}), "[]");

    // A census-only card is kept by any of these.
    struct Keeper {
        const char* name;
        void (*apply)(SessionSnapshot&);
    };
    const Keeper keepers[] = {
        {"archived", [](SessionSnapshot& c) { c.archived = true; }},
        {"parked", [](SessionSnapshot& c) { c.parked = true; }},
        {"manuallyDone", [](SessionSnapshot& c) { c.manuallyDone = true; }},
        {"unseen failure",
         [](SessionSnapshot& c) {
             c.failure = FailureInfo{"boom", std::nullopt, t0};
         }},
        {"open prompt",
         [](SessionSnapshot& c) {
             c.openPrompt(OpenPrompt{"p", PromptKind::question}, t0);
         }},
    };
    for (const Keeper& keeper : keepers) {
        SessionSnapshot kept = censusOnly;
        keeper.apply(kept);
        const JSONValue records = savedRecords({{"c", kept}});
        ASSERT_EQ(records.size(), 1u) << keeper.name;
        EXPECT_EQ(records[0]["claudeAgentListOnly"], true) << keeper.name;
    }
}

TEST_F(SessionPersistenceTest, APlainCardWritesOnlyWhatItHolds) {
    SessionSnapshot plain = card();
    plain.lastActivity = t0 + milliseconds(1500); // sub-second parts are dropped
    plain.codexDaemonHosted = false;              // the one flag written as false
    plain.archivedAt = t0;                        // without archived, not written
    plain.failure = FailureInfo{"acknowledged", "hint", t0};
    plain.failureAcknowledged = true;
    plain.capturedEnvironment = {{"PATH", "/bin"}};
    EXPECT_EQ(
        SessionPersistence::encode({{"s", plain}}, {{"other", {{"question:legacy", {"x", {}, 0}}}}}, {}),
        R"([{"sessionId":"s","source":"claude","startTime":"2026-12-01T09:00:00Z",)"
        R"("lastActivity":"2026-12-01T09:00:01Z","capturedEnvironment":{},"codexDaemonHosted":false}])");
}

TEST_F(SessionPersistenceTest, FailuresSetsEnvironmentsAndFlags) {
    SessionSnapshot c = card();
    c.failure = FailureInfo{"Rate limited", std::nullopt, t0 + seconds(5)};
    c.closedSubagentIds = {"z", "a", "m"};
    c.monitorTaskIds = {"t2", "t10", "t1"};
    c.capturedEnvironment = {{"TMUX_PANE", "%1"}, {"PATH", "/bin"}, {"TERM_PROGRAM", ""}};
    c.inheritedEnvironment = {{"KITTY_WINDOW_ID", "3"}};
    c.turnEndSeen = c.interrupted = c.manuallyDone = c.sealVetoed = c.parked = c.accountSignedOut = true;
    c.archived = true;
    c.archivedAt = t0 + milliseconds(999);
    c.limitStall = LimitStall{"limit", "5h", t0 + milliseconds(2500), LimitStall::Source::stopFailure};
    c.accountFirst = SessionAccountObservation{"uuid", "/home/u/.claude", t0, "me@example.com"};
    const JSONValue saved = savedRecord(c);
    EXPECT_EQ(saved["failureReason"], "Rate limited");
    EXPECT_FALSE(saved.contains("failureRecoveryHint"));
    EXPECT_EQ(saved["failureOccurredAt"], "2026-12-01T09:00:05Z");
    EXPECT_EQ(saved["closedSubagentIds"], JSONValue::parse(R"(["a","m","z"])"));
    EXPECT_EQ(saved["monitorTaskIds"], JSONValue::parse(R"(["t1","t10","t2"])"));
    EXPECT_EQ(saved["capturedEnvironment"], JSONValue::parse(R"({"TMUX_PANE":"%1"})"));
    EXPECT_EQ(saved["inheritedEnvironment"], JSONValue::parse(R"({"KITTY_WINDOW_ID":"3"})"));
    for (const char* key : {"turnEndSeen", "interrupted", "manuallyDone", "sealVetoed", "parked", "archived",
                            "accountSignedOut"})
        EXPECT_EQ(saved[key], true) << key;
    EXPECT_EQ(saved["archivedAt"], "2026-12-01T09:00:00Z");
    EXPECT_EQ(saved["limitStall"]["occurredAt"], "2026-12-01T09:00:02Z");
    // The e-mail address is never written.
    EXPECT_EQ(saved["accountFirst"],
              JSONValue::parse(
                  R"({"accountUuid":"uuid","store":"/home/u/.claude","observedAt":"2026-12-01T09:00:00Z"})"));
}

TEST_F(SessionPersistenceTest, ArchivedAppTitles) {
    const auto on = [](std::string_view) { return true; };
    const auto off = [](std::string_view) { return false; };
    struct Case {
        const char* name;
        std::string source;
        bool archived;
        std::optional<std::string> chatTitle, virareTitle;
        SessionPersistence::SourceEnabled enabled;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"chat", "claudechat", true, "  Plan the trip ", std::nullopt, on, "Plan the trip"},
        {"virare", "virare", true, "chat title", "Audit", on, "Audit"},
        {"not archived", "claudechat", false, "Plan", std::nullopt, on, std::nullopt},
        {"integration off", "claudechat", true, "Plan", std::nullopt, off, std::nullopt},
        {"blank after cleaning", "claudechat", true, "   ", std::nullopt, on, std::nullopt},
        {"other source", "claude", true, "Plan", "Audit", on, std::nullopt},
    };
    for (const Case& test : cases) {
        SessionSnapshot c = card();
        c.source = test.source;
        c.archived = test.archived;
        c.claudechatTitle = test.chatTitle;
        c.virareTitle = test.virareTitle;
        EXPECT_EQ(SessionPersistence::archivedAppTitle(c, test.enabled), test.expected) << test.name;
    }
}

/// A card with every saved field set to something other than its default.
SessionSnapshot fullCard(const VidavClock& clock) {
    SessionSnapshot c(t0, clock);
    c.cwd = "/work/p";
    c.source = "claudechat";
    c.claudechatTitle = "Plan the trip";
    c.model = "gpt-5";
    c.sessionTitle = "Fix the build";
    c.sessionTitleSource = SessionTitleSource::codexAppServerThreadName;
    c.providerSessionId = "prov-1";
    c.lastUserPrompt = "make it pass";
    c.lastAssistantMessage = "done";
    c.termApp = "kitty";
    c.itermSessionId = "w0t0p0";
    c.ttyPath = "/dev/pts/3";
    c.kittyWindowId = "4";
    c.tmuxPane = "%2";
    c.tmuxClientTty = "/dev/pts/4";
    c.tmuxEnv = "/tmp/tmux-1000/default,1,0";
    c.termBundleId = "net.kovidgoyal.kitty";
    c.cmuxSurfaceId = "surf";
    c.cmuxWorkspaceId = "ws";
    c.zellijPaneId = "7";
    c.zellijSessionName = "z";
    c.weztermPaneId = "9";
    c.cliPid = 4242;
    c.cliStartTime = t0 - seconds(30);
    c.lastActivity = t0 + minutes(5);
    c.transcriptPath = "/home/u/.codex/sessions/r.jsonl";
    c.closedSubagentIds = {"sub-1"};
    c.capturedEnvironment = {{"TMUX_PANE", "%2"}};
    c.entrypoint = "cli";
    c.failure = FailureInfo{"Overloaded", "Try again", t0 + minutes(4)};
    c.turnEndSeen = c.interrupted = c.manuallyDone = c.sealVetoed = c.parked = true;
    c.monitorTaskIds = {"mon-1", "mon-0"};
    c.manualRestPhase = SessionRestPhase::dormant;
    c.archived = true;
    c.archivedAt = t0 + minutes(6);
    c.limitStall = LimitStall{"You hit the limit", "5-hour", t0 + minutes(3), LimitStall::Source::transcript};
    c.serverWait = ServerWait{std::nullopt, t0 + minutes(2), ServerWait::Source::stopFailure};
    c.lastRealInteractionAt = t0 + minutes(1);
    c.reappearedAt = t0 + minutes(7);
    c.claudeStore = "/home/u/.claude";
    c.accountFirst = SessionAccountObservation{"a-1", "/home/u/.claude", t0, std::nullopt};
    c.accountLatest = SessionAccountObservation{"a-2", "/home/u/.claude-work", t0 + minutes(1), std::nullopt};
    c.accountSignedOut = c.codexAppBundleIsProcessGuess = c.inheritedEnvironmentIsProcessGuess = true;
    c.inheritedEnvironment = {{"WEZTERM_PANE", "9"}};
    c.claudeAgentListOnly = true;
    c.claudeAgentListIdentity =
        ClaudeAgentList::Identity{"/home/u/.claude", "sid", "bg", 77, t0 - seconds(40)};
    c.codexParentThreadId = "thread-0";
    c.codexDaemonHosted = true;
    return c;
}

TEST_F(SessionPersistenceTest, EveryFieldSurvivesSaveReadAndRestore) {
    const SessionSnapshot original = fullCard(testClock.clock());
    const SessionPersistence::DraftsBySession drafts{
        {"s",
         {{"question:legacy", {"half", {{"0", "Yes"}, {"1", "b"}}, 1}},
          {"permission:tool:toolu_9", {"why", {}, 0}},
          {"question:codex-cli:1:t1:u1:i", {"", {{"0", "a"}}, 2}}}}};
    const auto enabled = [](std::string_view source) { return source == "claudechat"; };
    const auto saved = SessionPersistence::record("s", original, drafts, enabled);
    ASSERT_TRUE(saved.has_value());
    const JSONValue json = saved->toJSON();
    EXPECT_EQ(json.size(), 59u) << "the full card should exercise every member";

    SessionPersistence::save({{"s", original}}, drafts, enabled);
    const auto records = SessionPersistence::load(t0);
    ASSERT_EQ(records.size(), 1u);
    PromptDraftStore store;
    const SessionMap restored = SessionPersistence::restore(records, store, testClock.clock());
    ASSERT_TRUE(restored.contains("s"));
    const SessionSnapshot& back = restored.at("s");

    // Saving the restored card writes the same record: nothing was lost on the way.
    EXPECT_EQ(SessionPersistence::record("s", back, store.allDraftsBySession(), enabled)->toJSON(), json);
    EXPECT_EQ(back.failure, original.failure);
    EXPECT_FALSE(back.failureAcknowledged);
    EXPECT_EQ(back.limitStall, original.limitStall);
    EXPECT_EQ(back.serverWait, original.serverWait);
    EXPECT_EQ(back.claudeAgentListIdentity, original.claudeAgentListIdentity);
    EXPECT_EQ(back.accountFirst, original.accountFirst);
    EXPECT_EQ(store.drafts.at(PromptDraftKey{"s", "question", "codex-cli:1:t1:u1:i"}),
              (PromptDraft{"", {{"0", "a"}}, 2}));
    EXPECT_TRUE(store.bindings.empty());
}

// The records kept between saves must write the bytes that encoding every card writes, whatever changed: a
// changed card is forgotten by its caller, but drafts and the integrations' switches change without one.
TEST_F(SessionPersistenceTest, KeptRecordsWriteTheBytesOfEncodingEveryCard) {
    std::mt19937 random(20261228);
    const auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    SessionMap cards;
    SessionPersistence::DraftsBySession drafts;
    bool chatOn = true;
    const SessionPersistence::SourceEnabled enabled = [&](std::string_view) { return chatOn; };
    SessionFileRecords kept;
    for (int step = 0; step < 400; ++step) {
        const std::string key = "card-" + std::to_string(pick(12));
        switch (pick(8)) {
        case 0: {
            SessionSnapshot c = fullCard(testClock.clock());
            c.claudeAgentListOnly = pick(4) == 0;
            c.archived = pick(2) == 0;
            if (pick(5) == 0)
                c.remoteHostId = "host-1";
            cards.insert_or_assign(key, std::move(c));
            kept.forget(key);
            break;
        }
        case 1:
            cards.erase(key);
            kept.forget(key);
            break;
        case 2:
            if (auto found = cards.find(key); found != cards.end()) {
                found->second.lastActivity += seconds(pick(100));
                found->second.model = "model-" + std::to_string(pick(3));
                kept.forget(key);
            }
            break;
        case 3:
            if (auto found = cards.find(key); found != cards.end()) {
                found->second.archived = !found->second.archived;
                kept.forget(key);
            }
            break;
        case 4:
            drafts[key]["question:" + std::to_string(pick(2))] = {"draft " + std::to_string(step), {}, 0};
            break;
        case 5:
            drafts.erase(key);
            break;
        case 6:
            chatOn = !chatOn;
            break;
        default:
            if (pick(20) == 0)
                kept.forgetAll();
            break;
        }
        ASSERT_EQ(kept.encode(cards, drafts, enabled), SessionPersistence::encode(cards, drafts, enabled))
            << "step " << step;
    }
}

TEST_F(SessionPersistenceTest, AMissingFailureDateRestoresAsTheLastActivity) {
    const auto records = SessionPersistence::decodeRecords(
        R"([{"sessionId":"s","source":"claude","startTime":"2026-12-01T09:00:00Z",)"
        R"("lastActivity":"2026-12-01T10:00:00Z","failureReason":"boom"}])");
    ASSERT_TRUE(records && records->size() == 1);
    const SessionSnapshot back = records->front().restoredCard(testClock.clock());
    EXPECT_EQ(back.failure, (FailureInfo{"boom", std::nullopt, t0 + hours(1)}));
}

TEST_F(SessionPersistenceTest, OneBadRecordCostsOnlyItself) {
    const std::string good = R"({"sessionId":"good","source":"claude","startTime":"2026-12-01T09:00:00Z",)"
                             R"("lastActivity":"2026-12-01T09:00:00Z","model":null})";
    const std::string base = R"("sessionId":"bad","source":"claude","lastActivity":"2026-12-01T09:00:00Z")";
    const std::vector<std::string> bad{
        "{" + base + "}", // no startTime
        "{" + base + R"(,"startTime":"yesterday"})",
        "{" + base + R"(,"startTime":"2026-12-01T09:00:00Z","cliPid":"12"})",
        "{" + base + R"(,"startTime":"2026-12-01T09:00:00Z","cliPid":4294967296})",
        "{" + base + R"(,"startTime":"2026-12-01T09:00:00Z","sessionTitleSource":"tabTitle"})",
        "{" + base +
            R"(,"startTime":"2026-12-01T09:00:00Z","limitStall":{"sentence":"x",)"
            R"("occurredAt":"2026-12-01T09:00:00Z","source":"guess"}})",
        "{" + base +
            R"(,"startTime":"2026-12-01T09:00:00Z","promptDrafts":{"question:legacy":{"text":"",)"
            R"("answers":{}}}})",
        R"("not a record")",
    };
    for (const std::string& record : bad) {
        const auto records = SessionPersistence::decodeRecords("[" + good + "," + record + "," + good + "]");
        ASSERT_TRUE(records.has_value()) << record;
        ASSERT_EQ(records->size(), 2u) << record;
        EXPECT_EQ(records->front().sessionId, "good");
        EXPECT_EQ(records->front().model, std::nullopt);
    }
    EXPECT_EQ(SessionPersistence::decodeRecords("{}"), std::nullopt);
    EXPECT_EQ(SessionPersistence::decodeRecords("[{"), std::nullopt);
}

TEST_F(SessionPersistenceTest, TheFileIsOwnerOnlyAndReplacedWhole) {
    EXPECT_TRUE(SessionPersistence::load(t0).empty()); // a missing file holds no records...
    EXPECT_FALSE(std::filesystem::exists(folder));     // ...and creates nothing

    SessionSnapshot c = card();
    c.lastUserPrompt = std::string("bad \xff utf-8");
    SessionPersistence::save({{"s", c}}, {});
    EXPECT_EQ(testing::fileMode(folder), 0700u);
    EXPECT_EQ(testing::fileMode(SessionPersistence::filePath()), 0600u);
    const auto records = SessionPersistence::load(t0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].lastUserPrompt, "bad \xEF\xBF\xBD utf-8");

    // Loose modes from an older writer are tightened.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::permissions(SessionPersistence::filePath(), std::filesystem::perms(0644));
    SessionPersistence::save({}, {});
    EXPECT_EQ(testing::fileMode(folder), 0700u);
    EXPECT_EQ(testing::fileMode(SessionPersistence::filePath()), 0600u);
    EXPECT_EQ(testing::readFile(SessionPersistence::filePath()), "[]");
    // Nothing but the file is left in the folder.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    SessionPersistence::clear();
    EXPECT_FALSE(std::filesystem::exists(SessionPersistence::filePath()));
    SessionPersistence::clear();
}

TEST_F(SessionPersistenceTest, AnUndecodableFileIsMovedAsideAndKept) {
    std::filesystem::create_directories(folder);
    for (const std::string contents : {"{not json", R"({"sessionId":"s"})"}) {
        testing::writeFile(SessionPersistence::filePath(), contents);
        EXPECT_TRUE(SessionPersistence::load(t0).empty());
        const auto aside = folder / "sessions.json.corrupt-2026-12-01T09:00:00Z";
        ASSERT_TRUE(std::filesystem::exists(aside)) << contents;
        EXPECT_EQ(testing::readFile(aside), contents);
        EXPECT_FALSE(std::filesystem::exists(SessionPersistence::filePath()));

        SessionPersistence::save({}, {});
        EXPECT_EQ(testing::readFile(aside), contents);
        EXPECT_EQ(testing::readFile(SessionPersistence::filePath()), "[]");
        std::filesystem::remove(aside);
    }

    // A second corrupt file in the same second does not replace the first one set aside.
    testing::writeFile(SessionPersistence::filePath(), "first");
    (void)SessionPersistence::load(t0);
    testing::writeFile(SessionPersistence::filePath(), "second");
    (void)SessionPersistence::load(t0);
    EXPECT_EQ(testing::readFile(folder / "sessions.json.corrupt-2026-12-01T09:00:00Z"), "first");
    EXPECT_EQ(testing::readFile(folder / "sessions.json.corrupt-2026-12-01T09:00:00Z-1"), "second");
}

TEST_F(SessionPersistenceTest, AKillAtAnyMomentDuringRepeatedSavesLeavesAParsableFile) {
    for (int round = 0; round < 12; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            SessionMap cards;
            for (int generation = 0;; ++generation) {
                SessionSnapshot c = fullCard(testClock.clock());
                c.lastUserPrompt =
                    std::string(static_cast<std::size_t>(1000 + generation * 3571 % 60'000), 'x');
                cards.insert_or_assign("s" + std::to_string(generation % 8), c);
                SessionPersistence::save(cards, {});
                const char tick = 1;
                if (::write(progress[1], &tick, 1) != 1)
                    ::_exit(0);
            }
        }
        ::close(progress[1]);
        // Let the writer finish a varying number of saves, then kill it a varying while into the next one.
        char tick;
        for (int done = 0; done < 1 + round % 3; ++done)
            ASSERT_EQ(::read(progress[0], &tick, 1), 1);
        volatile int spin = 0;
        while (spin < round * 40'000)
            spin = spin + 1;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);

        const std::string contents = testing::readFile(SessionPersistence::filePath());
        const auto records = SessionPersistence::decodeRecords(contents);
        ASSERT_TRUE(records.has_value()) << "round " << round;
        EXPECT_FALSE(records->empty());
        const auto parsed = JSONValue::parse(contents);
        EXPECT_EQ(records->size(), parsed.size()) << "every record decodes";
    }
}

// The test runner gives each test a home of its own: a folder kept from the first home wrote every later
// test's sessions into a home already removed, and so made it again.
TEST(SessionPersistencePlace, TheShippedFolderIsInTheHomeOfTheMoment) {
    const std::string home = std::getenv("HOME");
    const TemporaryDirectory other{"vidav-other-home"};
    EXPECT_EQ(SessionPersistence::shippedDirectory(), std::filesystem::path(home) / ".vidav");
    ::setenv("HOME", other.path().c_str(), 1);
    const std::filesystem::path moved = SessionPersistence::shippedDirectory();
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(moved, other.path() / ".vidav");
}

} // namespace
} // namespace vidav
