#include "ZovirOrez/Codex/CodexStateDatabase.h"

#include "SQLiteTestWriter.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;

/// Codex's two tables as the real Codex creates them, in a home of the test's own.
class CodexStateDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        fs::create_directories(home.path() / ".codex");
    }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    void createTables(testing::SQLiteTestWriter& writer) {
        writer.run(testing::readFile(fs::path(testing::paths::ownFixtures) / "codex/state_5-tables.sql"));
    }
    static std::string threadRow(const std::string& id, const std::string& rolloutPath) {
        return "INSERT INTO threads (id, rollout_path, created_at, updated_at, source, model_provider, cwd, "
               "title, "
               "sandbox_policy, approval_mode, thread_source) VALUES ('" +
               id + "', '" + rolloutPath + "', 0, 0, 'exec', 'mock', '/w', '', '', '', 'user');";
    }

    testing::TemporaryDirectory home{"vidav-codex-state"};
    fs::path statePath = home.path() / ".codex/state_5.sqlite";
};

TEST_F(CodexStateDatabaseTest, FactsComeBackAsStored) {
    EXPECT_EQ(CodexStateDatabase::statePath(), statePath.string());
    const fs::path rollout = home.path() / "rollout-t1.jsonl";
    testing::writeFile(rollout, "{}\n");
    testing::SQLiteTestWriter writer(statePath);
    createTables(writer);
    writer.run("PRAGMA journal_mode=WAL;");
    writer.run(threadRow("t1", rollout.string()) + threadRow("t2", (home.path() / "gone.jsonl").string()) +
               threadRow("o''brien", rollout.string()));
    writer.run("INSERT INTO thread_spawn_edges VALUES ('t1', 'h1', 'Closed'), ('t1', 'h2', 'open');");

    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("h1"), "Closed");
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("h2"), "open");
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("h3"), std::nullopt);
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("h1' OR '1'='1"), std::nullopt);
    EXPECT_EQ(CodexStateDatabase::recordedRolloutPath("t1"), rollout.string());
    EXPECT_EQ(CodexStateDatabase::recordedRolloutPath("o'brien"), rollout.string());
    // A row whose file is gone, without a working directory to search by, finds nothing.
    EXPECT_EQ(CodexStateDatabase::transcriptPath("t2", std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(CodexStateDatabase::transcriptPath("t1", std::nullopt, std::nullopt), rollout.string());
}

TEST_F(CodexStateDatabaseTest, BoundTextAndNonBlankColumns) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &database), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database, "SELECT ?, ' \n x \t', NULL, '  '", -1, &statement, nullptr),
              SQLITE_OK);
    {
        std::string bound = "it's bound";
        CodexStateDatabase::bindText(bound, statement, 1);
        bound.assign(bound.size(), '#'); // SQLite kept its own copy
    }
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(CodexStateDatabase::nonEmptyColumnString(statement, 0), "it's bound");
    EXPECT_EQ(CodexStateDatabase::nonEmptyColumnString(statement, 1), "x");
    EXPECT_EQ(CodexStateDatabase::nonEmptyColumnString(statement, 2), std::nullopt);
    EXPECT_EQ(CodexStateDatabase::nonEmptyColumnString(statement, 3), std::nullopt);
    sqlite3_finalize(statement);
    sqlite3_close_v2(database);
}

TEST_F(CodexStateDatabaseTest, AMissingDatabaseStaysMissing) {
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("h1"), std::nullopt);
    EXPECT_EQ(CodexStateDatabase::recordedRolloutPath("t1"), std::nullopt);
    EXPECT_TRUE(fs::is_empty(home.path() / ".codex"));
}

TEST_F(CodexStateDatabaseTest, AnotherShapeGivesNothing) {
    testing::SQLiteTestWriter writer(statePath);
    writer.run("CREATE TABLE threads (id TEXT); CREATE TABLE thread_spawn_edges (child_thread_id TEXT);");
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("h1"), std::nullopt);
    EXPECT_EQ(CodexStateDatabase::recordedRolloutPath("t1"), std::nullopt);
}

TEST_F(CodexStateDatabaseTest, AnExclusiveLockIsWaitedForAboutASecondThenGivesNothing) {
    testing::SQLiteTestWriter writer(statePath);
    createTables(writer);
    writer.run("INSERT INTO thread_spawn_edges VALUES ('t1', 'h1', 'open');");
    writer.run("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
               "UPDATE thread_spawn_edges SET status = 'closed';");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("h1"), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    writer.run("COMMIT;");
}

TEST_F(CodexStateDatabaseTest, WithoutARowTheWorkingDirectorySearchesTheDayFolders) {
    const TimePoint now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm today{};
    ASSERT_TRUE(localtime_r(&seconds, &today));
    char day[48];
    std::snprintf(day, sizeof day, "%04d/%02d/%02d", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    const fs::path folder = home.path() / ".codex/sessions" / day;
    fs::create_directories(folder);
    testing::writeFile(folder / "rollout-a.jsonl", R"({"type":"session_meta","payload":{"cwd":"/w/app"}})"
                                                   "\n");
    testing::writeFile(folder / "rollout-b.jsonl", R"({"type":"session_meta","payload":{"cwd":"/w/other"}})"
                                                   "\n");
    EXPECT_EQ(CodexStateDatabase::transcriptPath("t9", "/w/app", std::nullopt, now),
              (folder / "rollout-a.jsonl").string());
    EXPECT_EQ(CodexStateDatabase::transcriptPath("t9", "/w/app/", std::nullopt, now), std::nullopt);
    EXPECT_EQ(CodexStateDatabase::transcriptPath("t9", std::nullopt, std::nullopt, now), std::nullopt);
}

} // namespace
} // namespace vidav
