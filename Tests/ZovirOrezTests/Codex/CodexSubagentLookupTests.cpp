#include "ZovirOrez/Codex/CodexSubagentLookup.h"

#include "SQLiteTestWriter.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;

/// Codex's tables as the real Codex creates them, in a home of the test's own.
class CodexSubagentLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        fs::create_directories(home.path() / ".codex");
        writer.emplace(statePath);
        writer->run(testing::readFile(fs::path(testing::paths::ownFixtures) / "codex/state_5-tables.sql"));
    }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    void edge(const std::string& child, const std::string& parent, const std::string& role,
              const std::string& nickname, const std::string& source) {
        writer->run("INSERT INTO thread_spawn_edges VALUES (" + parent + ", '" + child + "', 'open');");
        writer->run(
            "INSERT INTO threads (id, rollout_path, created_at, updated_at, source, model_provider, cwd, "
            "title, sandbox_policy, approval_mode, agent_role, agent_nickname) VALUES ('" +
            child + "', '/r', 0, 0, " + source + ", 'm', '/w', '', '', '', " + role + ", " + nickname + ");");
    }

    testing::TemporaryDirectory home{"vidav-codex-subagents"};
    fs::path statePath = home.path() / ".codex/state_5.sqlite";
    std::optional<testing::SQLiteTestWriter> writer;
};

TEST_F(CodexSubagentLookupTest, TheColumnsWinAndTheSourceFillsOnlyWhatTheyLack) {
    edge(
        "h1", "' p1 \n'", "' explorer '", "NULL",
        "'{\"subagent\":{\"agent_role\":\"  \",\"x\":{\"agent_role\":\"r\",\"agent_nickname\":\" Ada \"}}}'");
    edge("h2", "'  '", "'explorer'", "'Ada'", "'exec'");
    edge("h3", "'p3'", "NULL", "NULL", "'not json'");
    writer->run("INSERT INTO thread_spawn_edges VALUES ('p4', 'h4', 'open');");
    using Lookup = std::optional<CodexSubagentMetadata>;
    EXPECT_EQ(CodexSubagentLookup::metadata("h1", std::nullopt, std::nullopt),
              (Lookup{{"p1", "explorer", " Ada "}}));
    EXPECT_EQ(CodexSubagentLookup::metadata("h2", std::nullopt, std::nullopt), std::nullopt)
        << "blank parent";
    EXPECT_EQ(CodexSubagentLookup::metadata("h3", std::nullopt, std::nullopt), (Lookup{{"p3", {}, {}}}));
    EXPECT_EQ(CodexSubagentLookup::metadata("h4", std::nullopt, std::nullopt), (Lookup{{"p4", {}, {}}}))
        << "an edge without a threads row";
    EXPECT_EQ(CodexSubagentLookup::metadata("h5", std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(CodexSubagentLookup::metadata("h1", std::nullopt, (home.path() / "none.sqlite").string()),
              std::nullopt);

    // A rollout that names a helper decides alone; any other rollout leaves it to the database.
    const fs::path helper = home.path() / "helper.jsonl";
    testing::writeFile(helper, R"({"type":"session_meta","payload":{"id":"h1","source":{"subagent":)"
                               R"({"thread_spawn":{"parent_thread_id":"px","agent_role":"worker"}}}}})"
                               "\n");
    const fs::path user = home.path() / "user.jsonl";
    testing::writeFile(user, R"({"type":"session_meta","payload":{"id":"h1","source":"cli"}})"
                             "\n");
    EXPECT_EQ(CodexSubagentLookup::metadata("h1", helper.string(), std::nullopt),
              (Lookup{{"px", "worker", {}}}));
    EXPECT_EQ(CodexSubagentLookup::metadata("h1", user.string(), std::nullopt)->parentThreadId, "p1");
}

} // namespace
} // namespace vidav
