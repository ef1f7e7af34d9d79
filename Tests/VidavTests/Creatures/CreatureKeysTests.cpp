// The project and pane keys a card's creature seats and rules belong to, over the test's temporary home.
#include "Vidav/Creatures/CreatureKeys.h"

#include "TestSupport.h"
#include "Vidav/Jump/TerminalRouteChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

struct CreatureKeysTest : ::testing::Test {
    // Answers are remembered per text; an earlier test's home would linger in them.
    void SetUp() override { CreatureKeys::clearProjectPathMemo(); }
    void TearDown() override { CreatureKeys::clearProjectPathMemo(); }

    static SessionSnapshot card() {
        return SessionSnapshot(std::nullopt, VidavClock{[] { return TimePoint{}; }});
    }

    const std::string home = testing::testHome().string();
};

TEST_F(CreatureKeysTest, AFolderBecomesOneKeyForEveryWayOfWritingItAndNoneWhereNoProjectIs) {
    struct Case {
        std::string cwd;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases{
        {"/work/app", "/work/app"},
        {" /work/app\n", "/work/app"},
        {"/work/./app/", "/work/app"},
        {"/work/lib/../app", "/work/app"},
        {"~/code/app", home + "/code/app"},
        {"/work/repo/.claude/worktrees/fix-42", "/work/repo"},
        {"/work/repo/.claude/worktrees/fix-42/src/deep", "/work/repo"},
        {"/work/repo/.claude/worktrees/", "/work/repo/.claude/worktrees"},
        {"/.claude/worktrees/w", std::nullopt},
        {"work/app", std::nullopt},
        {"./app", std::nullopt},
        {home, std::nullopt},
        {home + "/", std::nullopt},
        {"~", std::nullopt},
        {"~/.claude", std::nullopt},
        {home + "/.codex", std::nullopt},
        {"/", "/"},
        {" \n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.cwd + "\"");
        SessionSnapshot session = card();
        session.cwd = c.cwd;
        EXPECT_EQ(creatureProjectKey(session), c.key);
        EXPECT_EQ(creatureProjectKey(session), c.key) << "the remembered answer is the same";
    }
}

TEST_F(CreatureKeysTest, EachTextIsRememberedOnItsOwnAndAFullMemoEmptiesWhole) {
    EXPECT_EQ(CreatureKeys::normalizedProjectPath(std::string()), std::nullopt);
    EXPECT_EQ(CreatureKeys::normalizedProjectPath(std::nullopt), std::nullopt);
    EXPECT_EQ(CreatureKeys::projectPathMemoSize(), 0u) << "an empty text is not remembered";

    EXPECT_EQ(CreatureKeys::normalizedProjectPath(std::string(" /a/b\n")), "/a/b");
    EXPECT_EQ(CreatureKeys::normalizedProjectPath(std::string("/a/b")), "/a/b");
    EXPECT_EQ(CreatureKeys::normalizedProjectPath(std::string("a/b")), std::nullopt);
    EXPECT_EQ(CreatureKeys::projectPathMemoSize(), 3u) << "each text, and a refusal too";

    for (int index = 3; index < 256; ++index)
        (void)CreatureKeys::normalizedProjectPath("/p/" + std::to_string(index));
    EXPECT_EQ(CreatureKeys::projectPathMemoSize(), 256u);
    EXPECT_EQ(CreatureKeys::normalizedProjectPath(std::string("/a/b")), "/a/b");
    EXPECT_EQ(CreatureKeys::projectPathMemoSize(), 256u) << "a known text adds nothing";
    EXPECT_EQ(CreatureKeys::normalizedProjectPath(std::string("/p/new")), "/p/new");
    EXPECT_EQ(CreatureKeys::projectPathMemoSize(), 1u) << "the 257th text empties the memo first";
}

TEST_F(CreatureKeysTest, AVirareFolderStandsInForAWorkingFolderThatNamesNoProject) {
    SessionSnapshot session = card();
    session.virareFolderPaths = {"relative/one", home, "/work/first", "/work/second"};
    EXPECT_EQ(creatureProjectKey(session), "/work/first");
    session.cwd = home;
    EXPECT_EQ(creatureProjectKey(session), "/work/first");
    session.cwd = "/work/own";
    EXPECT_EQ(creatureProjectKey(session), "/work/own");
    session.cwd = "relative";
    session.virareFolderPaths = {"~/.claude"};
    EXPECT_EQ(creatureProjectKey(session), std::nullopt);
}

TEST_F(CreatureKeysTest, ThePaneKeyIsTheCapturedHerdrPaneOfATerminalSession) {
    SessionSnapshot session = card();
    session.source = "claude";
    EXPECT_EQ(creaturePaneKey(session), std::nullopt);
    session.capturedEnvironment["HERDR_PANE_ID"] = "";
    EXPECT_EQ(creaturePaneKey(session), std::nullopt);
    session.capturedEnvironment["HERDR_PANE_ID"] = " 7";
    EXPECT_EQ(creaturePaneKey(session), " 7") << "as captured";
    session.tmuxPane = "%3";
    EXPECT_EQ(creaturePaneKey(session), " 7") << "a tmux pane is no herdr pane";

    // The desktop chat app runs this session: no terminal pane is its own.
    session.entrypoint = "claude-desktop";
    session.termBundleId = std::string(TerminalActivator::claudeDesktopBundleId);
    ASSERT_TRUE(TerminalActivator::isClaudeDesktopHostedCard(session));
    EXPECT_EQ(creaturePaneKey(session), std::nullopt);
}

} // namespace
} // namespace vidav
