// What the OpenCode reader makes of the opencode.db the real OpenCode (1.19.5, npm opencode-ai) writes in one
// `opencode run` turn against the loopback Chat Completions stand-in, under the test's HOME.
#include "ChildProcess.h"
#include "LoopbackPort.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Discovery/OpenCodeFactorySessions.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(OpenCodeRealStoreTest, ARealTurnsSessionGivesItsModelAndRows) {
    std::string failure;
    const auto peer =
        testing::npmPeer("opencode-1.19.5", "opencode-ai@1.19.5", "node_modules/.bin/opencode", failure);
    if (!peer)
        GTEST_SKIP() << "OpenCode is not installed, so no real opencode.db: " << failure;
    // A folder name with a blank, a dot and a non-ASCII letter, stored as it stands.
    const fs::path work = testing::testHome() / "work" / "a dir.\xC3\xBC";
    fs::create_directories(work);
    const int port = testing::freeLoopbackPort();
    ASSERT_GT(port, 0);
    const fs::path log = testing::testHome() / "opencode-turn.log";
    const fs::path release = testing::testHome() / "release-reply";
    const TimePoint start = std::chrono::system_clock::now();
    // The turn is the test's own child, in a process group of its own: whatever way the test ends, the turn,
    // OpenCode and the stand-in end with it.
    testing::ChildProcess turn({"/bin/bash",
                                (fs::path(testing::paths::ownFixtures) / "peers/opencode_turn.sh").string(),
                                testing::testHome().string(), work.string(), std::to_string(port), "hello"},
                               testing::nestedRunEnvironment(
                                   {"MOCK_HOLD_FILE=" + release.string(), "PEERS_CACHE=" + peer->string()}),
                               testing::testHome(), log);
    ASSERT_GT(turn.pid(), 0) << "the turn did not start";

    // While the stand-in holds the reply, OpenCode is running and its rows sit in the write-ahead log: the
    // session and the user message (which names the model) read back through the read-only connection.
    std::optional<std::string> midTurn;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!midTurn && !turn.exited() && std::chrono::steady_clock::now() < deadline) {
        midTurn = OpenCodeFactorySessions::readModelFromOpenCodeStore(work.string(), start);
        if (!midTurn)
            ::usleep(50'000);
    }
    EXPECT_EQ(midTurn, "mock-model") << testing::readFile(log);
    EXPECT_TRUE(fs::exists(OpenCodeFactorySessions::openCodeDatabasePath() + "-wal"));
    testing::writeFile(release, "");
    ASSERT_EQ(turn.waitFor(120s), 0) << testing::readFile(log);
    ASSERT_TRUE(fs::is_regular_file(OpenCodeFactorySessions::openCodeDatabasePath()))
        << testing::readFile(log);

    // OpenCode has exited and checkpointed its write-ahead log: the read-only connection still reads.
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore(work.string(), start), "mock-model");
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore(work.string(), start + 1h), std::nullopt);
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore(work.parent_path().string(), start),
              std::nullopt);

    sqlite3* db = CodexStateDatabase::openReadOnly(OpenCodeFactorySessions::openCodeDatabasePath());
    ASSERT_NE(db, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::string sessionId;
    if (sqlite3_prepare_v2(db, "SELECT id FROM session", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        sessionId = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    const auto read = OpenCodeFactorySessions::readRecentFromOpenCodeSession(db, sessionId);
    sqlite3_close_v2(db);
    EXPECT_EQ(read.model, "mock-model");
    ASSERT_EQ(read.rows.size(), 2u) << sessionId;
    EXPECT_TRUE(read.rows[0].isUser);
    EXPECT_EQ(read.rows[0].text, "hello");
    EXPECT_FALSE(read.rows[1].isUser);
    EXPECT_EQ(read.rows[1].text, "Done: the turn ran.");
}

} // namespace
} // namespace vidav
