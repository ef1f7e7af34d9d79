// A subagent the real Codex (npm @openai/codex 0.177.3) spawns in one `codex exec` turn against the loopback
// model stand-in, under the test's home: its parent's card comes from the parent's hook event, the subagent
// (which fires no hooks) from what discovery reads of the two real rollouts and Codex's own state database,
// and the plugin-session mode decides whether it is a row, a card or nothing.
#include "AppStateTestSupport.h"

#include "CodexTurn.h"
#include "TestSupport.h"
#include "Vidav/Discovery/CodexSessionFinder.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Transcripts/CodexRolloutReaders.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

/// The first record's payload of a rollout.
JSONValue rolloutMeta(const std::string& path) {
    const auto line = TranscriptReads::readFirstLine(path, TranscriptReads::rolloutFirstLineLimit);
    if (!line)
        return JSONValue();
    auto record = parseJSON(*line);
    return record ? (*record)["payload"] : JSONValue();
}

TEST(AppStateCodexSubagentRealTest, ASubagentOfTheRealCodexIsARowACardOrNothingAsTheModeSays) {
    const fs::path home = testing::testHome();
    const fs::path work = home / "work";
    const fs::path log = home / "codex-turn.log";
    const TimePoint ran = std::chrono::system_clock::now();
    const auto failure = testing::runCodexTurn(home, work, "spawn", "Ask a subagent to say hello");
    ASSERT_EQ(failure, std::nullopt) << *failure;

    // Two rollouts: the parent's, and the subagent's, which names its parent.
    const auto rollouts =
        CodexRolloutReaders::findRecentSessions(CodexRolloutReaders::sessionsRoot(), std::nullopt);
    ASSERT_EQ(rollouts.size(), 2u) << testing::readFile(log);
    std::string parentRollout, childRollout, parent, child, nickname;
    for (const std::string& path : rollouts) {
        const JSONValue meta = rolloutMeta(path);
        ASSERT_TRUE(meta.is_object()) << path;
        if (meta.contains("parent_thread_id")) {
            childRollout = path;
            child = meta["id"].get<std::string>();
            parent = meta["parent_thread_id"].get<std::string>();
            nickname = meta["agent_nickname"].get<std::string>();
        } else {
            parentRollout = path;
        }
    }
    ASSERT_FALSE(child.empty()) << "the real Codex spawned no subagent:\n" << testing::readFile(log);
    ASSERT_EQ(rolloutMeta(parentRollout)["id"], parent);
    ASSERT_FALSE(nickname.empty());
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus(child), "open")
        << "the spawn edge in Codex's own database";

    struct Case {
        const char* mode;
        bool row;
        bool card;
    };
    const Case cases[] = {{"merge", true, false}, {"separate", false, true}, {"hide", false, false}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.mode);
        testing::AppStateFixture app;
        app.clock.set(std::chrono::system_clock::now());
        app.settings.setValue("cli_enabled_codex", true);
        app.settings.setValue("pluginSessionMode", item.mode);
        // The parent's card, from the hook Codex ran as the turn began.
        app.state->handleEvent(HookEvent::fromJSON(JSONValue{{"session_id", parent},
                                                             {"transcript_path", parentRollout},
                                                             {"cwd", work.string()},
                                                             {"hook_event_name", "UserPromptSubmit"},
                                                             {"model", "gpt-5-mock"},
                                                             {"prompt", "Ask a subagent to say hello"},
                                                             {"_source", "codex"}})
                                   .value());
        ASSERT_TRUE(app.state->cards().contains(parent));

        // What a scan reads of the two rollouts for the Codex process that wrote them.
        std::set<std::string> seen;
        const auto finds = CodexSessionFinder::discoveredSessions(
            {parentRollout, childRollout}, std::nullopt, work.string(), ran, seen,
            CodexSessionFinder::CodexStorePaths::current(), app.clock.now());
        ASSERT_EQ(finds.size(), 2u);
        EXPECT_EQ(finds[1].sessionId, child);
        EXPECT_EQ(finds[1].parentSessionId, parent);
        EXPECT_EQ(finds[1].agentNickname, nickname);
        app.state->integrateDiscovered(finds);

        const SessionSnapshot& parentCard = app.state->cards().at(parent);
        EXPECT_EQ(parentCard.subagents.contains(child), item.row);
        if (item.row) {
            const SubagentState& row = parentCard.subagents.at(child);
            EXPECT_EQ(row.toolDescription, nickname);
            EXPECT_EQ(row.status, AgentActivity::idle) << "its turn has ended";
            EXPECT_NE(parentCard.currentTool, "Agent") << "an idle row leaves the parent alone";
        }
        EXPECT_EQ(app.state->cards().contains(child), item.card);
        if (item.card) {
            const SessionSnapshot& childCard = app.state->cards().at(child);
            EXPECT_EQ(childCard.source, "codex");
            EXPECT_EQ(childCard.codexParentThreadId, parent);
            EXPECT_EQ(childCard.transcriptPath, childRollout);
            EXPECT_TRUE(parentCard.subagents.empty());
        }
        EXPECT_EQ(app.state->cards().size(), item.card ? 2u : 1u);
    }
}

} // namespace
} // namespace vidav
