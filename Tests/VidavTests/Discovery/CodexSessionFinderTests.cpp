// The Codex finder over rollouts and a catalogue built on the schema the real Codex 0.177.3 created, real
// processes posing as Codex (the agent stand-in copied to a Codex release's path), and one real Codex turn.
#include "Vidav/Discovery/CodexSessionFinder.h"
#include "ZovirOrez/Codex/CodexCatalogue.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include "AgentStandIn.h"
#include "CodexTurn.h"
#include "SQLiteTestWriter.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Ids in the shape Codex names rollouts with: "rollout-YYYY-MM-DDThh-mm-ss-<uuid>.jsonl".
std::string codexFinderId(int number) {
    char text[40];
    std::snprintf(text, sizeof text, "019b0000-0000-7000-8000-%012d", number);
    return text;
}

std::string codexDayFolderOf(const fs::path& base, TimePoint at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm day{};
    localtime_r(&seconds, &day);
    char name[16];
    std::strftime(name, sizeof name, "%Y/%m/%d", &day);
    return (base / name).string();
}

void setCodexModified(const fs::path& path, TimePoint at) {
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(at));
}

/// The lines after the first of a real turn's rollout: a prompt, a reply and a finished turn.
std::string realTurnBody() {
    const std::string text = readFile(fs::path(paths::ownFixtures) / "codex/plain.jsonl");
    return text.substr(text.find('\n') + 1);
}

std::string subagentSourceJSON(const std::string& parent) {
    return std::string(R"({"subagent":{"thread_spawn":{"parent_thread_id":")") + parent +
           R"(","agent_role":"explorer","agent_nickname":"Ada"}}})";
}

std::vector<std::string> codexFindIds(const std::vector<DiscoveredSession>& found) {
    std::vector<std::string> ids;
    for (const DiscoveredSession& find : found)
        ids.push_back(find.sessionId);
    return ids;
}

struct CodexThreadRow {
    std::string id;
    std::string rolloutPath;
    std::string source = "cli";
    std::string cwd = "/w";
    int archived = 0;
    std::string name;
    std::string originator = "codex_cli_rs";
    TimePoint updated = std::chrono::system_clock::now();
};

class CodexSessionFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
        paths = {(root / "sessions").string(), (root / "state_5.sqlite").string(),
                 (root / "thread_history_1.sqlite").string()};
        SQLiteTestWriter(paths.statePath)
            .run(readFile(fs::path(paths::ownFixtures) / "codex/state_5-tables.sql"));
        SQLiteTestWriter(paths.historyPath)
            .run("CREATE TABLE thread_turns (thread_id TEXT, turn_id TEXT, status TEXT, started_at INTEGER, "
                 "rollout_ordinal INTEGER)");
    }
    void TearDown() override { fs::remove_all(root); }

    /// A rollout of thread `id` in the day folder of `at` (or at `where`), its first record naming `cwd` and
    /// `source`, modified at `at`.
    fs::path rollout(const std::string& id, const std::string& cwd, TimePoint at,
                     const std::string& source = "\"cli\"", const std::string& body = realTurnBody(),
                     std::optional<fs::path> where = std::nullopt) {
        const fs::path folder = where ? *where : fs::path(codexDayFolderOf(paths.sessionsBase, at));
        fs::create_directories(folder);
        const fs::path path = folder / ("rollout-2026-12-18T07-00-00-" + id + ".jsonl");
        writeFile(path, std::string(R"({"type":"session_meta","payload":{"id":")") + id + R"(","cwd":")" +
                            cwd + R"(","originator":"codex_cli_rs","source":)" + source + "}}\n" + body);
        setCodexModified(path, at);
        return path;
    }
    void catalogue(const CodexThreadRow& row) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(row.updated.time_since_epoch()).count();
        SQLiteTestWriter(paths.statePath)
            .run(
                "INSERT INTO threads (id, rollout_path, created_at, updated_at, updated_at_ms, source, "
                "model_provider, cwd, title, sandbox_policy, approval_mode, thread_source, name, originator, "
                "archived) VALUES ('" +
                row.id + "', '" + row.rolloutPath + "', 0, " + std::to_string(ms / 1000) + ", " +
                std::to_string(ms) + ", '" + row.source + "', 'mock', '" + row.cwd +
                "', '', '', '', 'user', " + (row.name.empty() ? std::string("NULL") : "'" + row.name + "'") +
                ", '" + row.originator + "', " + std::to_string(row.archived) + ");");
    }
    void turn(const std::string& threadId, const std::string& status) {
        SQLiteTestWriter(paths.historyPath)
            .run("INSERT INTO thread_turns VALUES ('" + threadId + "', 't', '" + status + "', 1, 1)");
    }

    const fs::path root = testHome() / "codex-finder";
    CodexSessionFinder::CodexStorePaths paths;
    const TimePoint now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
};

TEST(CodexSessionFinderRulesTest, ProcessesAreOrderedTerminalThenAppThenFolderless) {
    const std::map<std::int32_t, std::optional<std::string>> folders{
        {1, std::nullopt}, {2, "/w/app"}, {3, "/w/a"}, {4, "/"}, {5, ""}, {6, "/w/b"}, {7, "/w/app2"}};
    const std::set<std::int32_t> app{2, 4, 7};
    EXPECT_EQ(CodexSessionFinder::discoveryOrder(
                  {1, 2, 3, 4, 5, 6, 7}, [&](std::int32_t pid) { return folders.at(pid); },
                  [&](std::int32_t pid) { return app.contains(pid); }),
              (ProcessLookup::Pids{3, 6, 2, 7, 1, 4, 5}));
}

TEST(CodexSessionFinderRulesTest, TheThreadIdOfARolloutName) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/s/rollout-2026-12-18T07-00-00-019b2f1e-0000-7000-8000-00000000abcd.jsonl",
         "019b2f1e-0000-7000-8000-00000000abcd"},
        {"/s/2026-12-18T07-00-00-019b2f1e-0000-7000-8000-00000000abcd.jsonl",
         "2026-12-18T07-00-00-019b2f1e-0000-7000-8000-00000000abcd"},
        {"/s/a--b-c-d-e-f-g-h-i-j-k.jsonl", "g-h-i-j-k"},
        {"/s/plain.jsonl.jsonl", "plain"},
        {"/s/my.jsonl-name.jsonl", "my-name"},
        {"", ""},
    };
    for (const auto& [path, id] : cases)
        EXPECT_EQ(CodexSessionFinder::rolloutThreadId(path), id) << path;
}

TEST_F(CodexSessionFinderTest, CandidatesComeFromSevenDayFoldersAndTheCatalogueWithinTheHorizon) {
    const fs::path fresh = rollout(codexFinderId(1), "/w/x", now - 20s);
    const fs::path older = rollout(codexFinderId(2), "/w/x", now - 200s);
    const fs::path stale = rollout(codexFinderId(3), "/w/x", now - 301s);
    // Live but in a day folder eight days old: only the catalogue knows it.
    const fs::path eightDays = rollout(codexFinderId(4), "/w/x", now - 5s, "\"cli\"", realTurnBody(),
                                       codexDayFolderOf(paths.sessionsBase, now - 8 * 24h));
    const fs::path unlisted = rollout(codexFinderId(5), "/w/x", now - 5s, "\"cli\"", realTurnBody(),
                                      codexDayFolderOf(paths.sessionsBase, now - 9 * 24h));
    // An archived thread's rollout is not taken from the catalogue.
    const fs::path archivedElsewhere =
        rollout(codexFinderId(6), "/w/x", now - 5s, "\"cli\"", realTurnBody(), root / "elsewhere");
    // Two of the same time: the later path first.
    const fs::path tieA = rollout("a-" + codexFinderId(7), "/w/x", now - 50s);
    const fs::path tieB = rollout("b-" + codexFinderId(7), "/w/x", now - 50s);
    // A FIFO named like a rollout is never a candidate.
    const fs::path fifo = fs::path(codexDayFolderOf(paths.sessionsBase, now)) / "rollout-fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    catalogue({codexFinderId(4), eightDays.string()});
    catalogue({codexFinderId(6), archivedElsewhere.string(), "cli", "/w", 1});
    catalogue({"fifo", fifo.string()});

    const std::vector<std::string> withStart{eightDays.string(), fresh.string(), tieB.string(), tieA.string(),
                                             older.string()};
    EXPECT_EQ(CodexSessionFinder::discoveryFiles(paths, std::nullopt, now - 1000s, now), withStart);
    EXPECT_EQ(CodexSessionFinder::discoveryFiles(paths, "/", std::nullopt, now),
              (std::vector<std::string>{eightDays.string(), fresh.string()}))
        << "30 s without a start time; \"/\" is no folder";
    // The start floor: a rollout changed more than 10 s before the process started is an older process's.
    EXPECT_EQ(CodexSessionFinder::discoveryFiles(paths, "", now - 60s, now),
              (std::vector<std::string>{eightDays.string(), fresh.string(), tieB.string(), tieA.string()}));
    EXPECT_EQ(CodexSessionFinder::discoveryFiles(paths, std::nullopt, now - 39s, now),
              (std::vector<std::string>{eightDays.string(), fresh.string()}));
    (void)stale;
    (void)unlisted;
}

TEST_F(CodexSessionFinderTest, AProcessWithoutAFolderGetsAtMostSixtyFourRollouts) {
    for (int index = 0; index < 66; ++index)
        rollout(codexFinderId(index), "/w/many", now - std::chrono::seconds(100 + index));
    const auto files = CodexSessionFinder::discoveryFiles(paths, std::nullopt, now - 1000s, now);
    ASSERT_EQ(files.size(), 64u);
    EXPECT_EQ(CodexSessionFinder::rolloutThreadId(files.front()), codexFinderId(0));
    EXPECT_EQ(CodexSessionFinder::rolloutThreadId(files.back()), codexFinderId(63));
}

TEST_F(CodexSessionFinderTest, AProcessInAFolderGetsItsNewestUserRolloutOrNothingWhenThatIsArchived) {
    const fs::path userOld = rollout(codexFinderId(1), "/w/p", now - 100s);
    const fs::path userNew = rollout(codexFinderId(2), "/w/p", now - 50s);
    rollout(codexFinderId(3), "/w/p", now - 10s, subagentSourceJSON(codexFinderId(2)));
    rollout(codexFinderId(4), "/w/p/sub", now - 5s);
    const fs::path internal = rollout(codexFinderId(5), "/w/p", now - 8s);
    catalogue({codexFinderId(5), internal.string(), "internal_memory"});
    EXPECT_EQ(CodexSessionFinder::discoveryFiles(paths, "/w/p", now - 1000s, now),
              std::vector<std::string>{userNew.string()});
    EXPECT_TRUE(CodexSessionFinder::discoveryFiles(paths, "/w/q", now - 1000s, now).empty());

    catalogue({codexFinderId(2), userNew.string(), "cli", "/w/p", 1});
    EXPECT_TRUE(CodexSessionFinder::discoveryFiles(paths, "/w/p", now - 1000s, now).empty())
        << "the older rollout of the folder is not tried";
    (void)userOld;
}

TEST_F(CodexSessionFinderTest, RowsClaimTheirIdFirstAndPlaceTheAppsTopLevelThreadBeforeItsSubagent) {
    const std::string top = codexFinderId(1), parent = codexFinderId(2), first = codexFinderId(3),
                      second = codexFinderId(4), archived = codexFinderId(5), cliTop = codexFinderId(6),
                      cliHelper = codexFinderId(7);
    // The app's top-level thread, its helper `parent`, and two subagents spawned by that helper.
    const fs::path topPath = rollout(top, "/w/app", now - 30s, "\"vscode\"");
    catalogue({top, topPath.string(), " VS_Code- ", "/w/app", 0, "Desk title"});
    const fs::path parentPath = rollout(parent, "/w/app", now - 20s, subagentSourceJSON(top));
    catalogue({parent, parentPath.string(), subagentSourceJSON(top)});
    const fs::path firstPath = rollout(first, "/w/app", now - 10s, subagentSourceJSON(parent));
    const fs::path secondPath = rollout(second, "/w/app", now - 11s, subagentSourceJSON(parent));
    const fs::path archivedPath = rollout(archived, "/w/app", now - 12s, subagentSourceJSON(parent));
    catalogue({archived, archivedPath.string(), subagentSourceJSON(parent), "/w/app", 1});
    // A subagent of a thread started from the command line gets no top-level row.
    const fs::path cliTopPath = rollout(cliTop, "/w/cli", now - 30s);
    catalogue({cliTop, cliTopPath.string(), "cli", "/w/cli"});
    const fs::path cliHelperPath = rollout(cliHelper, "/w/cli", now - 9s, subagentSourceJSON(cliTop));

    std::set<std::string> seen;
    const auto rows = CodexSessionFinder::discoveredSessions({archivedPath.string(), firstPath.string(),
                                                              secondPath.string(), firstPath.string(),
                                                              topPath.string(), cliHelperPath.string()},
                                                             42, "/w/proc", now - 100s, seen, paths, now);
    ASSERT_EQ(codexFindIds(rows), (std::vector<std::string>{top, first, second, cliHelper}));
    EXPECT_EQ(seen, (std::set<std::string>{archived, top, first, second, cliHelper}));
    const DiscoveredSession& topRow = rows[0];
    EXPECT_EQ(topRow.cwd, "/w/app");
    EXPECT_EQ(topRow.catalogueName, "Desk title");
    EXPECT_EQ(topRow.transcriptPath, topPath.string());
    EXPECT_EQ(topRow.catalogueParentFor, std::nullopt) << "its rollout is within the horizon";
    EXPECT_EQ(topRow.parentSessionId, std::nullopt);
    EXPECT_EQ(topRow.pid, 42);
    EXPECT_EQ(topRow.model, "gpt-5-mock");
    const DiscoveredSession& firstRow = rows[1];
    EXPECT_EQ(firstRow.parentSessionId, parent);
    EXPECT_EQ(firstRow.codexRootThreadId, top);
    EXPECT_EQ(firstRow.agentType, "explorer");
    EXPECT_EQ(firstRow.agentNickname, "Ada");
    EXPECT_EQ(firstRow.turnStatus, ConversationTurnStatus::idle) << "the real turn's tail ends the turn";
    EXPECT_EQ(firstRow.source, "codex");
    EXPECT_EQ(rows[2].codexRootThreadId, top);
    EXPECT_EQ(rows[3].codexRootThreadId, cliTop);
    EXPECT_EQ(rows[3].cwd, "/w/cli");
}

TEST_F(CodexSessionFinderTest, AnOldTopLevelRolloutNamesTheSubagentsParentAndDoesNotSeed) {
    const std::string top = codexFinderId(1), child = codexFinderId(2);
    const fs::path topPath = rollout(top, "/w/app", now - 3600s, "\"appserver\"", "");
    catalogue({top, topPath.string(), "cli", "/w/app", 0, "", "Codex Desktop"});
    turn(top, "inProgress");
    const fs::path childPath = rollout(child, "/w/app", now - 10s, subagentSourceJSON(top));
    std::set<std::string> seen;
    const auto rows = CodexSessionFinder::discoveredSessions({childPath.string()}, std::nullopt, std::nullopt,
                                                             now - 100s, seen, paths, now);
    ASSERT_EQ(codexFindIds(rows), (std::vector<std::string>{top, child}))
        << "the originator names the app although the source does not";
    EXPECT_EQ(rows[0].catalogueParentFor, top);
    EXPECT_FALSE(rows[0].seedsTurnInProgress) << "an hour old";
    EXPECT_EQ(rows[0].pid, std::nullopt);
}

TEST_F(CodexSessionFinderTest, SeedingNeedsARecentRolloutAnInProgressTurnAndNoTurnStateInTheTail) {
    struct Case {
        const char* name;
        Duration age;
        const char* status;
        std::string body;
        bool seeds;
    };
    const std::string noTurnRecord = "{\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\"}}\n";
    const std::vector<Case> cases{
        {"in progress, tail silent", 60s, "inProgress", noTurnRecord, true},
        {"the tail shows the turn", 60s, "inProgress", realTurnBody(), false},
        {"finished in the history", 60s, "completed", noTurnRecord, false},
    };
    int number = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string id = codexFinderId(++number);
        const fs::path path = rollout(id, "/w/s", now - test.age, "\"cli\"", test.body);
        turn(id, test.status);
        std::set<std::string> seen;
        const auto rows =
            CodexSessionFinder::discoveredSessions({path.string()}, 1, "/w/s", now - 1000s, seen, paths, now);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].seedsTurnInProgress, test.seeds);
    }
}

TEST_F(CodexSessionFinderTest, ARolloutWithoutAFirstLineTakesTheProcessFolder) {
    const std::string id = codexFinderId(1);
    const fs::path folder = codexDayFolderOf(paths.sessionsBase, now);
    fs::create_directories(folder);
    const fs::path path = fs::path(folder) / ("rollout-2026-12-18T07-00-00-" + id + ".jsonl");
    writeFile(path, "");
    std::set<std::string> seen;
    auto rows =
        CodexSessionFinder::discoveredSessions({path.string()}, 1, "/", std::nullopt, seen, paths, now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cwd, "/");
    seen.clear();
    EXPECT_TRUE(CodexSessionFinder::discoveredSessions({path.string()}, 1, std::nullopt, std::nullopt, seen,
                                                       paths, now)
                    .empty());
    EXPECT_TRUE(seen.contains(id));
    seen.clear();
    EXPECT_TRUE(CodexSessionFinder::discoveredSessions({path.string()}, 1, "/r/.git/worktrees/agent-1",
                                                       std::nullopt, seen, paths, now)
                    .empty());
}

/// The stand-in as a standalone Codex release under the temporary home.
std::string codexReleasePath() {
    return (testHome() / ".codex/packages/standalone/releases/9.9.9/bin/codex").string();
}

TEST_F(CodexSessionFinderTest, RunningProcessesClaimRolloutsInOrder) {
    const fs::path work = testHome() / "codex-finder-work";
    const fs::path shared = work / "shared", lone = work / "lone",
                   worktree = work / "r/.git/worktrees/agent-2";
    for (const fs::path& folder : {shared, lone, worktree})
        fs::create_directories(folder);
    const std::string sharedNew = codexFinderId(1), sharedOld = codexFinderId(2), loneId = codexFinderId(3),
                      worktreeId = codexFinderId(4);
    rollout(sharedNew, shared.string(), now - 5s);
    rollout(sharedOld, shared.string(), now - 8s);
    rollout(loneId, lone.string(), now - 6s);
    rollout(worktreeId, worktree.string(), now - 2s);

    AgentStandIn inWorktree(paths::agentStandIn, {"--folder", worktree.string(), "wait"}, codexReleasePath());
    AgentStandIn first(paths::agentStandIn, {"--folder", shared.string(), "wait"}, codexReleasePath());
    AgentStandIn second(paths::agentStandIn, {"--folder", shared.string(), "wait"}, codexReleasePath());
    AgentStandIn alone(paths::agentStandIn, {"--folder", lone.string(), "wait"}, codexReleasePath());
    CodexSessionFinder::FinderInputs inputs;
    inputs.now = now;
    inputs.paths = paths;
    inputs.startTime = [&](std::int32_t) { return std::optional<TimePoint>(now - 60s); };
    const auto found = CodexSessionFinder::findActiveCodexSessions(
        ProcessLookup::Pids{inWorktree.pid(), first.pid(), second.pid(), alone.pid(), ::getpid()}, inputs);
    // Both shared-folder processes are offered the newest rollout there; the first claims it.
    ASSERT_EQ(codexFindIds(found), (std::vector<std::string>{sharedNew, loneId}));
    EXPECT_EQ(found[0].pid, first.pid());
    EXPECT_EQ(found[1].pid, alone.pid());
}

TEST(CodexSessionFinderRealTest, ARealTurnIsFoundForAProcessInItsFolder) {
    ScopedVariable codexHome("CODEX_HOME");
    ::unsetenv("CODEX_HOME");
    const fs::path home = testHome();
    fs::remove_all(home / ".codex");
    const fs::path work = home / "codex-real-work";
    const auto failure = runCodexTurn(home, work, "plain", "say hello");
    ASSERT_EQ(failure, std::nullopt) << *failure;

    const auto storePaths = CodexSessionFinder::CodexStorePaths::current();
    EXPECT_EQ(storePaths.statePath, (home / ".codex/state_5.sqlite").string());
    std::vector<fs::path> rollouts;
    for (const auto& entry : fs::recursive_directory_iterator(storePaths.sessionsBase))
        if (entry.path().extension() == ".jsonl")
            rollouts.push_back(entry.path());
    ASSERT_EQ(rollouts.size(), 1u);
    const fs::path rolloutPath = rollouts.front();
    const auto first = parseJSON(
        *TranscriptReads::readFirstLine(rolloutPath.string(), TranscriptReads::rolloutFirstLineLimit));
    ASSERT_TRUE(first.has_value());
    const std::string threadId = (*first)["payload"]["id"].get<std::string>();

    // The real catalogue, its columns as Codex 0.177.3 made them.
    const auto catalogue = CodexCatalogue::open(storePaths.statePath);
    ASSERT_TRUE(catalogue);
    for (const char* column : {"id", "rollout_path", "cwd", "name", "source", "thread_source", "originator",
                               "archived", "updated_at_ms", "updated_at"})
        EXPECT_TRUE(catalogue->columns().contains(column)) << column;
    const auto thread = catalogue->thread(threadId);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->rolloutPath, rolloutPath.string());
    EXPECT_EQ(thread->cwd, work.string());
    EXPECT_EQ(thread->source, "exec");
    EXPECT_EQ(thread->threadSource, "user");
    EXPECT_EQ(thread->originator, "codex_exec");
    EXPECT_FALSE(thread->archived);
    const auto recent = catalogue->threadsUpdated(std::chrono::system_clock::now() - 300s, 64);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent.front().id, threadId);
    EXPECT_EQ(catalogue->userAncestor(threadId), thread);
    EXPECT_FALSE(CodexCatalogue::latestTurnIsInProgress(threadId, storePaths.historyPath))
        << "the turn completed";

    AgentStandIn codex(paths::agentStandIn, {"--folder", work.string(), "wait"}, codexReleasePath());
    const auto found = CodexSessionFinder::findActiveCodexSessions(ProcessLookup::Pids{codex.pid()});
    ASSERT_EQ(found.size(), 1u);
    const DiscoveredSession& find = found.front();
    EXPECT_EQ(find.sessionId, threadId);
    EXPECT_EQ(find.source, "codex");
    EXPECT_EQ(find.cwd, work.string());
    EXPECT_EQ(find.pid, codex.pid());
    EXPECT_EQ(find.model, "gpt-5-mock");
    ASSERT_EQ(find.recentMessages.size(), 2u);
    EXPECT_EQ(find.recentMessages[0].text, "say hello");
    EXPECT_EQ(find.transcriptPath, rolloutPath.string());
    EXPECT_EQ(find.parentSessionId, std::nullopt);
    EXPECT_FALSE(find.seedsTurnInProgress);
    fs::remove_all(home / ".codex");
}

TEST(CodexSessionFinderDaemonTest, ADaemonsHeldWriterLocksNameItsThreads) {
    const fs::path folder = testHome() / "codex-daemon";
    const fs::path locks = folder / "thread-writer-locks";
    fs::create_directories(locks);
    const std::string thread = "019b2f1e-0000-7000-8000-00000000d00d";
    const fs::path lock = locks / (thread + ".lock");
    const fs::path otherLock = locks / "019b2f1e-0000-7000-8000-00000000beef.lock";
    writeFile(lock, "");
    writeFile(otherLock, "");
    const std::string daemonPath = (folder / "bin/codex").string();
    const std::string plainPath = (folder / "other/codex").string();
    AgentStandIn daemon(paths::agentStandIn, {"app-server", "--managed-daemon", "--", "files", lock.string()},
                        daemonPath);
    // The same program, not started as the daemon, holding another lock.
    AgentStandIn plain(paths::agentStandIn, {"app-server", "--", "files", otherLock.string()}, plainPath);
    // Other tests' daemon stand-ins may run meanwhile: only this test's threads are looked at.
    const std::set<std::string> threads = CodexSessionFinder::liveDaemonThreadIds();
    EXPECT_TRUE(threads.contains(thread));
    EXPECT_FALSE(threads.contains("019b2f1e-0000-7000-8000-00000000beef"));
}

} // namespace
} // namespace vidav::testing
