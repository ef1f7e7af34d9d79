// What the readers make of the files the real Codex (0.177.3, from npm) writes in one `codex exec` turn
// against the loopback Responses API stand-in, under the test's HOME: its rollout, and its state database.
#include "ZovirOrez/Codex/CodexStateDatabase.h"

#include "CodexTurn.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexRolloutRows.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

/// The column names of `table` in the database at `path`.
std::set<std::string> columnsOf(const fs::path& path, const std::string& table) {
    std::set<std::string> columns;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT name FROM pragma_table_info('" + table + "')";
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(database);
    return columns;
}

TEST(CodexRealStateTest, ARealTurnsRolloutAndStateDatabaseReadBack) {
    const fs::path home = testing::testHome();
    const fs::path work = home / "work";
    const auto failure = testing::runCodexTurn(home, work, "plain", "say hello");
    ASSERT_EQ(failure, std::nullopt) << *failure;

    // The rollout, found as the day folders list it.
    const auto rollouts =
        CodexRolloutReaders::findRecentSessions(CodexRolloutReaders::sessionsRoot(), std::nullopt);
    ASSERT_EQ(rollouts.size(), 1u);
    const std::string& rollout = rollouts.front();
    EXPECT_EQ(CodexRolloutReaders::originator(rollout), "codex_exec");
    EXPECT_EQ(CodexRolloutReaders::sessionCwd(rollout), work.string());
    EXPECT_EQ(CodexRolloutReaders::meta(rollout), (CodexRolloutReaders::Meta{work.string(), {}}));
    const auto read = CodexRolloutRows::readRecent(rollout);
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].text, "say hello");
    EXPECT_EQ(read.rows[1].text, "Done: the command ran.");
    EXPECT_EQ(read.model, "gpt-5-mock");
    EXPECT_EQ(CodexRolloutRows::readModelFromStore(work.string(), std::nullopt), "gpt-5-mock");
    const auto tail = TranscriptReads::readTranscriptTail(rollout, CodexRolloutReaders::turnEndTail);
    ASSERT_TRUE(tail.has_value());
    const auto turnEnd = CodexRolloutReaders::latestTerminalTurnTimestamp(*tail);
    ASSERT_TRUE(turnEnd.has_value());

    // The state database records the thread under the id of the rollout's first record.
    const auto first =
        parseJSON(*TranscriptReads::readFirstLine(rollout, TranscriptReads::rolloutFirstLineLimit));
    ASSERT_TRUE(first.has_value());
    const std::string threadId = (*first)["payload"]["id"].get<std::string>();
    const fs::path state = CodexStateDatabase::statePath();
    ASSERT_TRUE(fs::exists(state));
    const auto threads = columnsOf(state, "threads");
    for (const char* column : {"id", "rollout_path", "source", "thread_source"})
        EXPECT_TRUE(threads.contains(column)) << column;
    const auto edges = columnsOf(state, "thread_spawn_edges");
    for (const char* column : {"parent_thread_id", "child_thread_id", "status"})
        EXPECT_TRUE(edges.contains(column)) << column;
    EXPECT_EQ(CodexStateDatabase::recordedRolloutPath(threadId), rollout);
    EXPECT_EQ(CodexStateDatabase::transcriptPath(threadId, std::nullopt, std::nullopt), rollout);

    SessionSnapshot card(std::nullopt, VidavClock::system());
    card.providerSessionId = " ";
    card.cwd = work.string();
    EXPECT_EQ(CodexRolloutReaders::latestFinishedTurnTimestamp(threadId, card, nullptr), turnEnd);

    // One turn spawns no helper; an edge added to Codex's own database reads back as stored.
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus(threadId), std::nullopt);
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(state.c_str(), &database), SQLITE_OK);
    const std::string insert =
        "INSERT INTO thread_spawn_edges VALUES ('" + threadId + "', 'helper-1', 'Closed');";
    EXPECT_EQ(sqlite3_exec(database, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(database);
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("helper-1"), "Closed");
}

} // namespace
} // namespace vidav
