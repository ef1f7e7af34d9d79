// Codex keeps its state database and rollouts in CODEX_HOME. A real Codex turn run with CODEX_HOME away from
// ~/.codex, and a decoy database at ~/.codex that says otherwise about the same thread: every reader of the
// state database goes to CODEX_HOME and never to the decoy.
#include "CodexTurn.h"
#include "SQLiteTestWriter.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Vidav/Discovery/CodexSessionFinder.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Codex/CodexCatalogue.h"
#include "ZovirOrez/Codex/CodexHome.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;

TEST(CodexHomeTest, FollowsCodexHomeAsCodexDoes) {
    const std::string home = VidavHome::current().standardizedPath;
    struct Case {
        const char* variable;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, home + "/.codex"},
        {"  \t", home + "/.codex"},
        {"~", home},
        {"~/elsewhere/codex", home + "/elsewhere/codex"},
        {" /srv/codex-home\t", "/srv/codex-home"},
    };
    for (const Case& item : cases) {
        if (item.variable)
            ::setenv("CODEX_HOME", item.variable, 1);
        else
            ::unsetenv("CODEX_HOME");
        EXPECT_EQ(CodexHome::path(), item.expected) << (item.variable ? item.variable : "(unset)");
        EXPECT_EQ(ConfigInstaller::codexHome(), item.expected);
        EXPECT_EQ(CodexStateDatabase::statePath(), item.expected + "/state_5.sqlite");
        EXPECT_EQ(CodexRolloutReaders::sessionsRoot(), item.expected + "/sessions");
        const auto paths = CodexSessionFinder::CodexStorePaths::current();
        EXPECT_EQ(paths.statePath, CodexStateDatabase::statePath());
        EXPECT_EQ(paths.sessionsBase, CodexRolloutReaders::sessionsRoot());
    }
}

TEST(CodexHomeRealStateTest, EveryReaderTakesTheStateDatabaseFromCodexHome) {
    const fs::path home = testing::testHome();
    const fs::path codexHome = home / "elsewhere/codex home";
    const fs::path work = home / "work";
    const auto failure = testing::runCodexTurn(home, work, "plain", "say hello", codexHome);
    ASSERT_EQ(failure, std::nullopt) << *failure;
    ASSERT_TRUE(fs::exists(codexHome / "state_5.sqlite"));
    ASSERT_FALSE(fs::exists(home / ".codex/state_5.sqlite"));
    ::setenv("CODEX_HOME", codexHome.c_str(), 1);

    const auto rollouts =
        CodexRolloutReaders::findRecentSessions(CodexRolloutReaders::sessionsRoot(), std::nullopt);
    ASSERT_EQ(rollouts.size(), 1u);
    const std::string rollout = rollouts.front();
    ASSERT_TRUE(rollout.starts_with((codexHome / "sessions/").string()));
    const auto first =
        parseJSON(*TranscriptReads::readFirstLine(rollout, TranscriptReads::rolloutFirstLineLimit));
    ASSERT_TRUE(first.has_value());
    const std::string threadId = (*first)["payload"]["id"].get<std::string>();

    // The decoy at ~/.codex: Codex's own database, copied, then made to say the thread is archived and its
    // rollout lies elsewhere.
    fs::create_directories(home / ".codex");
    const fs::path decoyRollout = home / ".codex/decoy.jsonl";
    testing::writeFile(decoyRollout, testing::readFile(rollout));
    {
        testing::SQLiteTestWriter copier(codexHome / "state_5.sqlite");
        copier.run("VACUUM INTO '" + (home / ".codex/state_5.sqlite").string() + "'");
    }
    {
        testing::SQLiteTestWriter decoy(home / ".codex/state_5.sqlite");
        decoy.run("UPDATE threads SET archived = 1, rollout_path = '" + decoyRollout.string() + "'");
        decoy.run("INSERT INTO thread_spawn_edges VALUES ('" + threadId + "', 'helper-1', 'Closed')");
    }

    // The transcript readers: the database's rollout, then (without it) the day folders.
    EXPECT_EQ(CodexStateDatabase::statePath(), (codexHome / "state_5.sqlite").string());
    EXPECT_EQ(CodexStateDatabase::recordedRolloutPath(threadId), rollout);
    EXPECT_EQ(CodexStateDatabase::transcriptPath(threadId, std::nullopt, std::nullopt), rollout);
    EXPECT_EQ(CodexStateDatabase::transcriptPath("0199aaaa-0000-7000-8000-000000000000", work.string(),
                                                 std::nullopt),
              rollout);
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus("helper-1"), std::nullopt);

    // The discovery's catalogue: the thread is live there, archived only in the decoy.
    const auto paths = CodexSessionFinder::CodexStorePaths::current();
    const auto catalogue = CodexCatalogue::open(paths.statePath);
    ASSERT_TRUE(catalogue);
    const auto thread = catalogue->thread(threadId);
    ASSERT_TRUE(thread.has_value());
    EXPECT_FALSE(thread->archived);
    EXPECT_EQ(CodexSessionFinder::discoveryFiles(paths, work.string(), std::nullopt,
                                                 std::chrono::system_clock::now()),
              std::vector<std::string>{rollout});
}

} // namespace
} // namespace vidav
