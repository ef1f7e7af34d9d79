// The rules every store finder shares, held against each finder in turn: real stand-in processes that look
// like the agent, working in folders of the test's choice, over stores placed under the temporary home.
#include "ZovirOrez/Discovery/CopilotSessionFinder.h"
#include "ZovirOrez/Discovery/CursorSessionFinder.h"
#include "ZovirOrez/Discovery/FlatStoreSessionFinders.h"
#include "ZovirOrez/Discovery/GeminiSessionFinder.h"
#include "ZovirOrez/Discovery/KimiSessionFinder.h"

#include "SessionFinderTestKit.h"

#include <unistd.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace finderkit;
using SessionFinderRules::FinderInputs;

/// One finder as the shared cases drive it.
struct FinderRow {
    const char* source;
    AgentLook look;
    /// The folder under the home that holds everything the finder reads.
    fs::path storeTop;
    /// Places the session `id` of a process working in `cwd`, last changed at `at`.
    std::function<void(const std::string& cwd, const std::string& id, TimePoint at)> place;
    std::vector<DiscoveredSession> (*find)(const std::optional<ProcessLookup::Pids>&, const FinderInputs&);
    /// Without a start time only 30 s count.
    bool narrowWithoutStart;
};

/// Places an empty record at the entry's path for a folder and a session id.
std::function<void(const std::string&, const std::string&, TimePoint)>
emptyEntryAt(std::function<fs::path(const std::string& cwd, const std::string& id)> entry) {
    return [entry](const std::string& cwd, const std::string& id, TimePoint at) {
        placeFile(entry(cwd, id), "{}\n", at);
    };
}

std::vector<FinderRow> finderRows() {
    const fs::path home = testHome();
    using Id = const std::string&;
    std::vector<FinderRow> rows;
    rows.push_back({"qoder", qoderLook, ".qoder/projects", emptyEntryAt([home](Id cwd, Id id) {
                        return home / ".qoder/projects" / ClaudeProjectDir::claudeProjectDirEncoded(cwd) /
                               (id + ".jsonl");
                    }),
                    FlatStoreSessionFinders::findActiveQoderSessions, false});
    rows.push_back({"codebuddy", codeBuddyLook, ".codebuddy", emptyEntryAt([home](Id cwd, Id id) {
                        return home / ".codebuddy/projects" / encodedWithoutDash(cwd) / (id + ".jsonl");
                    }),
                    FlatStoreSessionFinders::findActiveCodeBuddySessions, false});
    rows.push_back({"droid", droidLook, ".factory", emptyEntryAt([home](Id cwd, Id id) {
                        return home / ".factory/sessions" / ClaudeProjectDir::claudeProjectDirEncoded(cwd) /
                               (id + ".jsonl");
                    }),
                    FlatStoreSessionFinders::findActiveFactorySessions, false});
    rows.push_back({"gemini", geminiLook, ".gemini",
                    [home](Id cwd, Id id, TimePoint at) {
                        const fs::path project = home / ".gemini/tmp" / md5Folder(cwd);
                        placeFile(project / ".project_root", cwd, at);
                        placeFile(project / "chats" / ("session-" + id + ".json"),
                                  R"({"sessionId":")" + id + R"(","messages":[]})", at);
                    },
                    GeminiSessionFinder::findActiveGeminiSessions, true});
    rows.push_back({"cursor", cursorLook, ".cursor", emptyEntryAt([home](Id cwd, Id id) {
                        return home / ".cursor/projects" / encodedWithoutDash(cwd) / "agent-transcripts" /
                               id / (id + ".jsonl");
                    }),
                    CursorSessionFinder::findActiveCursorSessions, true});
    rows.push_back({"copilot", copilotLook, ".copilot",
                    [home](Id cwd, Id id, TimePoint at) {
                        placeFile(home / ".copilot/session-state" / id / "events.jsonl",
                                  R"({"type":"session.start","data":{"context":{"cwd":")" + cwd + "\"}}}\n",
                                  at);
                    },
                    CopilotSessionFinder::findActiveCopilotSessions, false});
    rows.push_back({"kimi", kimiLook, ".kimi-code/sessions", emptyEntryAt([home](Id cwd, Id id) {
                        return home / ".kimi-code/sessions" / md5Folder(cwd) / id / "wire.jsonl";
                    }),
                    KimiSessionFinder::findActiveKimiSessions, true});
    return rows;
}

class SessionFinderRulesTest : public ::testing::Test {};

TEST_F(SessionFinderRulesTest, ALiveEntryIsReportedAndWithoutAnAgentProcessTheStoreIsNotTouched) {
    const TimePoint now = wholeSecondNow();
    for (const FinderRow& row : finderRows()) {
        const std::string cwd = workFolder(std::string("live ") + row.source);
        row.place(cwd, "s-live", now - 20s);
        const auto agent = startAgent(row.look, cwd);
        StoreReadWatch watch(testHome() / row.storeTop);

        const auto found = row.find(ProcessLookup::Pids{::getpid()}, inputsAt(now, 100s));
        EXPECT_TRUE(found.empty()) << row.source;
        EXPECT_FALSE(watch.touched()) << row.source << ": no agent process, no reads";

        const auto live = row.find(ProcessLookup::Pids{::getpid(), agent->pid()}, inputsAt(now, 100s));
        EXPECT_TRUE(watch.touched()) << row.source;
        ASSERT_EQ(live.size(), 1u) << row.source;
        EXPECT_EQ(live[0].sessionId, "s-live") << row.source;
        EXPECT_EQ(live[0].source, row.source);
        EXPECT_EQ(live[0].cwd, cwd) << row.source;
        EXPECT_EQ(live[0].pid, agent->pid()) << row.source;
        EXPECT_EQ(live[0].modifiedAt, now - 20s) << row.source;
        EXPECT_EQ(live[0].tty, std::nullopt) << row.source;
        EXPECT_FALSE(live[0].seedsTurnInProgress) << row.source;
        EXPECT_EQ(live[0].turnStatus, std::nullopt) << row.source;
    }
}

TEST_F(SessionFinderRulesTest, AnEntryCountsWithinTheStartGraceAndTheFreshWindow) {
    const TimePoint now = wholeSecondNow();
    struct Case {
        const char* name;
        std::optional<Duration> startAgo;
        std::vector<Duration> modifiedAgo;
        /// The index of the entry found, for a finder that narrows its window without a start and for one
        /// that does not.
        std::optional<std::size_t> narrowFinds;
        std::optional<std::size_t> wideFinds;
    };
    const std::vector<Case> cases{
        {"exactly 300 s with a start", 400s, {300s}, 0, 0},
        {"301 s with a start", 400s, {301s}, std::nullopt, std::nullopt},
        {"exactly 30 s without a start", std::nullopt, {30s}, 0, 0},
        {"31 s without a start", std::nullopt, {31s}, std::nullopt, 0},
        {"300 s without a start", std::nullopt, {300s}, std::nullopt, 0},
        {"301 s without a start", std::nullopt, {301s}, std::nullopt, std::nullopt},
        // Started 100 s ago: 111 s is an earlier session's, 110 s and 105 s lie in the grace.
        {"older than the start grace", 100s, {111s}, std::nullopt, std::nullopt},
        {"the start grace's edge", 100s, {111s, 110s}, 1, 1},
        {"the newest wins", 200s, {50s, 20s, 80s}, 1, 1},
        {"no start bound without a start", std::nullopt, {25s, 500s}, 0, 0},
    };
    for (const FinderRow& row : finderRows()) {
        const std::string cwd = workFolder(std::string("timed ") + row.source);
        const auto agent = startAgent(row.look, cwd);
        for (const Case& test : cases) {
            fs::remove_all(testHome() / row.storeTop);
            for (std::size_t index = 0; index < test.modifiedAgo.size(); ++index)
                row.place(cwd, "t" + std::to_string(index), now - test.modifiedAgo[index]);
            const auto found = row.find(ProcessLookup::Pids{agent->pid()}, inputsAt(now, test.startAgo));
            const auto expected = row.narrowWithoutStart ? test.narrowFinds : test.wideFinds;
            if (expected) {
                ASSERT_EQ(found.size(), 1u) << row.source << ": " << test.name;
                EXPECT_EQ(found[0].sessionId, "t" + std::to_string(*expected))
                    << row.source << ": " << test.name;
            } else {
                EXPECT_TRUE(found.empty()) << row.source << ": " << test.name;
            }
        }
    }
}

TEST_F(SessionFinderRulesTest, WorktreesAreSkippedAndASessionGoesToTheFirstPidOnly) {
    const TimePoint now = wholeSecondNow();
    for (const FinderRow& row : finderRows()) {
        const std::string worktree =
            workFolder(std::string("repo ") + row.source + "/.git/worktrees/agent-7");
        const std::string claudeTree =
            workFolder(std::string("repo ") + row.source + "/.claude/worktrees/agent-2");
        const std::string shared = workFolder(std::string("shared ") + row.source);
        row.place(worktree, "s-worktree", now - 5s);
        row.place(claudeTree, "s-claude-tree", now - 5s);
        row.place(shared, "s-shared", now - 5s);
        const auto inWorktree = startAgent(row.look, worktree);
        const auto inClaudeTree = startAgent(row.look, claudeTree);
        const auto first = startAgent(row.look, shared);
        const auto second = startAgent(row.look, shared);

        const auto found =
            row.find(ProcessLookup::Pids{inWorktree->pid(), inClaudeTree->pid(), first->pid(), second->pid()},
                     inputsAt(now, 60s));
        ASSERT_EQ(sessionIds(found), std::vector<std::string>{"s-shared"}) << row.source;
        EXPECT_EQ(found[0].pid, first->pid()) << row.source;
        const auto reversed = row.find(ProcessLookup::Pids{second->pid(), first->pid()}, inputsAt(now, 60s));
        ASSERT_EQ(reversed.size(), 1u) << row.source;
        EXPECT_EQ(reversed[0].pid, second->pid()) << row.source << ": the first pid in order keeps it";
    }
}

} // namespace
} // namespace vidav::testing
