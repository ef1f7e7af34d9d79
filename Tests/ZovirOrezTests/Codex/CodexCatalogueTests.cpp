// The thread catalogue over databases built on the schema the real Codex 0.177.3 created, and over older or
// stripped-down shapes of the threads table.
#include "ZovirOrez/Codex/CodexCatalogue.h"

#include "SQLiteTestWriter.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string catalogueSubagentSource(const std::string& parent) {
    return std::string(R"({"subagent":{"thread_spawn":{"parent_thread_id":")") + parent +
           R"(","agent_role":"explorer","agent_nickname":"Ada"}}})";
}

class CodexCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder.path()); }

    /// A state database with Codex's real tables.
    fs::path realState() {
        const fs::path path = folder.path() / "state_5.sqlite";
        testing::SQLiteTestWriter writer(path);
        writer.run(testing::readFile(fs::path(testing::paths::ownFixtures) / "codex/state_5-tables.sql"));
        return path;
    }
    /// Inserts a thread into the real schema; `updatedMs` fills both update columns.
    static void insertThread(const fs::path& path, const std::string& id, const std::string& source,
                             std::int64_t updatedMs, int archived = 0, const std::string& name = "NULL",
                             const std::string& threadSource = "'user'") {
        testing::SQLiteTestWriter writer(path);
        writer.run(
            "INSERT INTO threads (id, rollout_path, created_at, updated_at, updated_at_ms, source, "
            "model_provider, cwd, title, sandbox_policy, approval_mode, thread_source, name, originator, "
            "archived) VALUES ('" +
            id + "', '/r/" + id + ".jsonl', 0, " + std::to_string(updatedMs / 1000) + ", " +
            std::to_string(updatedMs) + ", '" + source + "', 'mock', '/w/" + id + "', '', '', '', " +
            threadSource + ", " + name + ", 'codex_exec', " + std::to_string(archived) + ");");
    }
    static void insertEdge(const fs::path& path, const std::string& parent, const std::string& child) {
        testing::SQLiteTestWriter(path).run("INSERT INTO thread_spawn_edges VALUES ('" + parent + "', '" +
                                            child + "', 'open');");
    }

    testing::TemporaryDirectory folder{"vidav-catalogue"};
};

std::vector<std::string> catalogueIds(const std::vector<CodexCatalogue::Thread>& threads) {
    std::vector<std::string> ids;
    for (const auto& thread : threads)
        ids.push_back(thread.id);
    return ids;
}

TEST_F(CodexCatalogueTest, ARowOfTheRealSchemaReadsBackByTheTextRule) {
    const fs::path path = realState();
    insertThread(path, "t1", "exec", 5000, 0, "'  Fix the build  '");
    insertThread(path, "t2", "exec", 5000, 2, "' \n '");
    const auto catalogue = CodexCatalogue::open(path.string());
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->thread("t1"),
              (CodexCatalogue::Thread{"t1", "/r/t1.jsonl", "/w/t1", "  Fix the build  ", "exec", "user",
                                      "codex_exec", false}));
    const auto second = catalogue->thread("t2");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, std::nullopt);
    EXPECT_TRUE(second->archived) << "2 counts as archived";
    EXPECT_EQ(catalogue->thread("t3"), std::nullopt);
}

TEST_F(CodexCatalogueTest, RecentThreadsComeNewestFirstWithoutArchivedOnesAndWithinTheLimit) {
    const fs::path path = realState();
    const TimePoint since = TimePoint(std::chrono::milliseconds(1'700'000'000'500));
    insertThread(path, "old", "exec", 1'700'000'000'499);
    insertThread(path, "edge", "exec", 1'700'000'000'500);
    insertThread(path, "newer", "exec", 1'700'000'001'000);
    insertThread(path, "newest", "exec", 1'700'000'002'000);
    insertThread(path, "archived", "exec", 1'700'000'003'000, 1);
    testing::SQLiteTestWriter(path).run(
        "INSERT INTO threads (id, rollout_path, created_at, updated_at, updated_at_ms, "
        "source, model_provider, cwd, title, sandbox_policy, approval_mode) VALUES "
        "('  ', '/r', 0, 0, 1700000000600, 'exec', 'm', '/w', '', '', '');");
    const auto catalogue = CodexCatalogue::open(path.string());
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogueIds(catalogue->threadsUpdated(since, 64)),
              (std::vector<std::string>{"newest", "newer", "edge"}));
    EXPECT_EQ(catalogueIds(catalogue->threadsUpdated(since, 2)),
              (std::vector<std::string>{"newest", "newer"}));
}

TEST_F(CodexCatalogueTest, ColumnsAreProbedAndMissingOnesReadAsNull) {
    struct Shape {
        const char* name;
        const char* table;
        const char* row;
        std::vector<std::string> recent; // threads updated at or after 1000 s
        CodexCatalogue::Thread first;
    };
    const std::vector<Shape> shapes{
        {"no originator nor archived, seconds only",
         "CREATE TABLE threads (id TEXT, source TEXT, updated_at INTEGER)",
         "INSERT INTO threads VALUES ('a', 'cli', 1000), ('b', 'cli', 999)",
         {"a"},
         {"a", std::nullopt, std::nullopt, std::nullopt, "cli", std::nullopt, std::nullopt, false}},
        {"no update time at all",
         "CREATE TABLE threads (id TEXT, archived INTEGER, name TEXT)",
         "INSERT INTO threads VALUES ('a', NULL, 'n')",
         {},
         {"a", std::nullopt, std::nullopt, "n", std::nullopt, std::nullopt, std::nullopt, false}},
        {"milliseconds beat seconds",
         "CREATE TABLE threads (id TEXT, updated_at INTEGER, updated_at_ms INTEGER, archived INTEGER)",
         "INSERT INTO threads VALUES ('a', 5000, 999999, 0), ('b', 0, 1000000, 0)",
         {"b"},
         {"a", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const fs::path path = folder.path() / (std::string(shape.name) + ".sqlite");
        {
            testing::SQLiteTestWriter writer(path);
            writer.run(shape.table);
            writer.run(shape.row);
        }
        const auto catalogue = CodexCatalogue::open(path.string());
        ASSERT_TRUE(catalogue);
        EXPECT_EQ(catalogue->thread("a"), shape.first);
        EXPECT_EQ(catalogueIds(catalogue->threadsUpdated(TimePoint(1000s), 64)), shape.recent);
    }
}

TEST_F(CodexCatalogueTest, WithoutAUsableThreadsTableThereIsNoCatalogue) {
    EXPECT_EQ(CodexCatalogue::open((folder.path() / "missing.sqlite").string()), nullptr);
    const fs::path noThreads = folder.path() / "no-threads.sqlite";
    testing::SQLiteTestWriter(noThreads).run("CREATE TABLE other (id TEXT)");
    EXPECT_EQ(CodexCatalogue::open(noThreads.string()), nullptr);
    const fs::path noId = folder.path() / "no-id.sqlite";
    testing::SQLiteTestWriter(noId).run("CREATE TABLE threads (thread_id TEXT)");
    EXPECT_EQ(CodexCatalogue::open(noId.string()), nullptr);
    const fs::path fifo = folder.path() / "fifo.sqlite";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CodexCatalogue::open(fifo.string()), nullptr) << "a FIFO is never opened, so nothing blocks";
    const fs::path text = folder.path() / "text.sqlite";
    testing::writeFile(text, "not a database\n");
    EXPECT_EQ(CodexCatalogue::open(text.string()), nullptr);
}

TEST_F(CodexCatalogueTest, TheUserAncestorWalksSpawnEdgesAndHelperParentsWithinEightThreads) {
    const fs::path path = realState();
    // A user thread and its helper, linked by an edge.
    insertThread(path, "root", "vscode", 1);
    insertThread(path, "helper", catalogueSubagentSource("root"), 1, 0, "NULL", "NULL");
    insertEdge(path, "root", "helper");
    // A helper whose only link is its own source.
    insertThread(path, "orphan-helper", catalogueSubagentSource("root"), 1, 0, "NULL", "NULL");
    // A user thread whose edge names itself.
    insertThread(path, "self", "cli", 1);
    insertEdge(path, "self", "self");
    insertThread(path, "internal", "internal_memory", 1);
    insertThread(path, "odd", "weird_source", 1);
    // Two threads naming each other.
    insertThread(path, "loop-a", "cli", 1);
    insertThread(path, "loop-b", "cli", 1);
    insertEdge(path, "loop-b", "loop-a");
    insertEdge(path, "loop-a", "loop-b");
    // Chains of helpers: eight threads reach their user, nine do not.
    insertThread(path, "top", "cli", 1);
    std::string parent = "top";
    for (int index = 1; index <= 8; ++index) {
        const std::string id = "chain-" + std::to_string(index);
        insertThread(path, id, catalogueSubagentSource(parent), 1, 0, "NULL", "NULL");
        insertEdge(path, parent, id);
        parent = id;
    }
    // A helper whose source names itself as its parent.
    insertThread(path, "own-parent", catalogueSubagentSource("own-parent"), 1, 0, "NULL", "NULL");

    const auto catalogue = CodexCatalogue::open(path.string());
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->spawnParent("helper"), "root");
    EXPECT_EQ(catalogue->spawnParent("root"), std::nullopt);
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"root", "root"}, {"helper", "root"}, {"orphan-helper", "root"}, {"self", "self"}, {"internal", {}},
        {"odd", {}},      {"loop-a", {}},     {"chain-7", "top"},        {"chain-8", {}},  {"own-parent", {}},
        {"unknown", {}},
    };
    for (const auto& [start, expected] : cases) {
        const auto ancestor = catalogue->userAncestor(start);
        EXPECT_EQ(ancestor ? std::optional(ancestor->id) : std::nullopt, expected) << start;
    }
}

TEST_F(CodexCatalogueTest, TheLatestTurnIsOrderedByStartThenOrdinal) {
    const fs::path history = folder.path() / "thread_history_1.sqlite";
    {
        testing::SQLiteTestWriter writer(history);
        writer.run(
            "CREATE TABLE thread_turns (thread_id TEXT, turn_id TEXT, status TEXT, started_at INTEGER, "
            "rollout_ordinal INTEGER)");
        writer.run("INSERT INTO thread_turns VALUES "
                   "('tie', 'a', 'completed', 10, 1), ('tie', 'b', 'inProgress', 10, 2), "
                   "('later', 'a', 'inProgress', 10, 9), ('later', 'b', 'completed', 11, 1), "
                   "('case', 'a', 'inprogress', 10, 1), ('blank', 'a', NULL, 10, 1)");
    }
    EXPECT_TRUE(CodexCatalogue::latestTurnIsInProgress("tie", history.string()));
    EXPECT_FALSE(CodexCatalogue::latestTurnIsInProgress("later", history.string()));
    EXPECT_FALSE(CodexCatalogue::latestTurnIsInProgress("case", history.string()));
    EXPECT_FALSE(CodexCatalogue::latestTurnIsInProgress("blank", history.string()));
    EXPECT_FALSE(CodexCatalogue::latestTurnIsInProgress("none", history.string()));
    EXPECT_FALSE(CodexCatalogue::latestTurnIsInProgress("tie", (folder.path() / "gone.sqlite").string()));
}

} // namespace
} // namespace vidav
