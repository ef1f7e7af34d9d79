// A subagent the real Codex (npm @openai/codex 0.177.3) spawns in one `codex exec` turn against the loopback
// model stand-in, under the test's home: its parent's card comes from the parent's hook event, the subagent
// (which fires no hooks) from what discovery reads of the two real rollouts and Codex's own state database,
// and the plugin-session mode decides whether it is a row, a card or nothing.
#include "AppStateTestSupport.h"

#include "CodexTurn.h"
#include "TestSupport.h"
#include "Vidav/Discovery/CodexSessionFinder.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Support/JSONValue.h"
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

/// The two rollouts of a real Codex turn in which the parent spawned one subagent.
struct SpawnedPair {
    std::string parentRollout, childRollout, parent, child, nickname;
};

/// Runs the real Codex's "spawn" turn in `work` under the test's home (`extraArguments` go to `codex exec`)
/// and tells which rollout is whose.
void runSpawnTurn(const fs::path& work, const std::string& extraArguments, SpawnedPair& pair) {
    const fs::path home = testing::testHome();
    const auto failure = testing::runCodexTurn(home, work, "spawn", "Ask a subagent to say hello",
                                               std::nullopt, extraArguments);
    ASSERT_EQ(failure, std::nullopt) << *failure;
    const std::string log = testing::readFile(home / "codex-turn.log");

    // Two rollouts: the parent's, and the subagent's, which names its parent.
    const auto rollouts =
        CodexRolloutReaders::findRecentSessions(CodexRolloutReaders::sessionsRoot(), std::nullopt);
    ASSERT_EQ(rollouts.size(), 2u) << log;
    for (const std::string& path : rollouts) {
        const JSONValue meta = rolloutMeta(path);
        ASSERT_TRUE(meta.is_object()) << path;
        if (meta.contains("parent_thread_id")) {
            pair.childRollout = path;
            pair.child = meta["id"].get<std::string>();
            pair.parent = meta["parent_thread_id"].get<std::string>();
            pair.nickname = meta["agent_nickname"].get<std::string>();
        } else {
            pair.parentRollout = path;
        }
    }
    ASSERT_FALSE(pair.child.empty()) << "the real Codex spawned no subagent:\n" << log;
    ASSERT_EQ(rolloutMeta(pair.parentRollout)["id"], pair.parent);
    ASSERT_FALSE(pair.nickname.empty());
    EXPECT_EQ(CodexStateDatabase::threadSpawnStatus(pair.child), "open")
        << "the spawn edge in Codex's own database";
}

/// The parent's card, from the hook Codex runs as its turn begins.
void parentPromptEvent(AppState& state, const SpawnedPair& pair, const fs::path& work) {
    state.handleEvent(HookEvent::fromJSON(JSONValue{{"session_id", pair.parent},
                                                    {"transcript_path", pair.parentRollout},
                                                    {"cwd", work.string()},
                                                    {"hook_event_name", "UserPromptSubmit"},
                                                    {"model", "gpt-5-mock"},
                                                    {"prompt", "Ask a subagent to say hello"},
                                                    {"_source", "codex"}})
                          .value());
}

TEST(AppStateCodexSubagentRealTest, ASubagentOfTheRealCodexIsARowACardOrNothingAsTheModeSays) {
    const fs::path work = testing::testHome() / "work";
    const TimePoint ran = std::chrono::system_clock::now();
    SpawnedPair pair;
    ASSERT_NO_FATAL_FAILURE(runSpawnTurn(work, "", pair));
    const auto& [parentRollout, childRollout, parent, child, nickname] = pair;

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
        parentPromptEvent(*app.state, pair, work);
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
        app.state->discoveryChannel().integrate(finds);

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

TEST(AppStateCodexSubagentRealTest, TheRealParentRolloutEndsItsSubagentsRow) {
    // With its second multi-agent tools Codex writes the subagent's life into the parent's rollout.
    const fs::path work = testing::testHome() / "work";
    SpawnedPair pair;
    ASSERT_NO_FATAL_FAILURE(runSpawnTurn(work, "-c features.multi_agent_v2=true", pair));

    testing::AppStateFixture app;
    app.clock.set(std::chrono::system_clock::now());
    app.settings.setValue("cli_enabled_codex", true);
    parentPromptEvent(*app.state, pair, work);
    ASSERT_EQ(app.state->cards().at(pair.parent).transcriptPath, pair.parentRollout);
    // The row a fold of the subagent's working card leaves on its parent.
    app.state->updateSessions([&](SessionMap& cards) {
        cards.at(pair.parent)
            .subagents.emplace(pair.child, SubagentState(pair.child, "say_hello", app.clock.clock()));
    });
    ASSERT_EQ(app.state->cards().at(pair.parent).subagents.at(pair.child).status, AgentActivity::working);

    EXPECT_TRUE(app.state->codexSubsessions().syncRowsFromParentRollouts());
    EXPECT_EQ(app.state->cards().at(pair.parent).subagents.at(pair.child).status, AgentActivity::idle);
    ASSERT_TRUE(app.state->codexSubsessions().recordsRead().contains(pair.parent));
    EXPECT_EQ(app.state->codexSubsessions().recordsRead().at(pair.parent).latest.at(pair.child).kind,
              "completed");
    EXPECT_FALSE(app.state->codexSubsessions().syncRowsFromParentRollouts())
        << "an unchanged rollout is not read again";
}

} // namespace
} // namespace vidav
