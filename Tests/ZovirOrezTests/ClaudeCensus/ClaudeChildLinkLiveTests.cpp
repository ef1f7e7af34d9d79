// The child-link rules over real process trees and the running system's process facts.
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"

#include "Tests/Common/ChosenProcess.h"
#include "Tests/Common/TestSupport.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace vidav {
namespace {

using ClaudeChildLink::Parent;
using ClaudeChildLink::ProcessGeneration;
namespace fs = std::filesystem;

// Copies of dash named after the programs the rules look for, in a folder of their own.
struct LiveChildTree : ::testing::Test {
    testing::TemporaryDirectory folder{"vidav-child-tree"};
    fs::path bin = folder.path() / "bin";
    ClaudeChildLink::ProcessFacts facts = ClaudeChildLink::liveProcessFacts();

    void SetUp() override {
        for (const char* name : {"claude", "bash", "codex"})
            testing::ChosenProcess::placeShell(bin / name);
    }

    ProcessGeneration generation(pid_t pid) const { return {pid, ProcessInfo::startTime(pid)}; }

    // claude (the parent, which stamps its children) -> bash -c -> claude -p (the print child), each level
    // waiting on the test's input. `adjustParent` runs in the parent after the stamp is exported;
    // `adjustShell` in the shell before it starts the child.
    std::unique_ptr<testing::ChosenProcess> printChain(const std::string& adjustParent = ":",
                                                       const std::string& adjustShell = ":") {
        const std::map<std::string, std::string> environment{
            {"B", bin.string()},
            {"ADJUST_PARENT", adjustParent},
            {"ADJUST_SHELL", adjustShell},
            {"SHELL_LEVEL", R"(echo ready $$; eval "$ADJUST_SHELL"; "$B/claude" -p -c "$CHILD_LEVEL"; :)"},
            {"CHILD_LEVEL", testing::ChosenProcess::waitingScript()},
        };
        const std::string parent = R"(echo ready $$
export CLAUDE_CODE_CHILD_SESSION=1 CLAUDE_CODE_SESSION_ID=S-live CLAUDE_PID=$$
eval "$ADJUST_PARENT"
"$B/bash" -c "$SHELL_LEVEL"; :)";
        return std::make_unique<testing::ChosenProcess>(
            bin / "claude", std::vector<std::string>{"claude", "-c", parent}, folder.path(), environment, 3);
    }
};

TEST_F(LiveChildTree, APrintChildLinksThroughItsShellToTheStampedParent) {
    const auto chain = printChain();
    ASSERT_EQ(chain->readyPids().size(), 3u);
    const pid_t parent = chain->readyPids()[0];
    const pid_t child = chain->readyPids()[2];
    EXPECT_EQ(ClaudeChildLink::printChildParent(child, false, facts),
              (Parent{"S-live", generation(parent), generation(child)}));
    // The shell between them carries the stamp too, but it is no print run.
    EXPECT_EQ(ClaudeChildLink::printChildParent(chain->readyPids()[1], false, facts), std::nullopt);
    EXPECT_TRUE(ClaudeChildLink::printChildParent(chain->readyPids()[1], true, facts));

    // Once the parent has gone its pid proves nothing: the child is left to itself.
    EXPECT_EQ(facts.live(parent), generation(parent));
    chain->end();
    EXPECT_EQ(facts.live(parent), std::nullopt);
    EXPECT_EQ(ClaudeChildLink::printChildParent(child, false, facts), std::nullopt);
}

TEST_F(LiveChildTree, StampsThatNameNoOtherLiveParentAreRefused) {
    struct Case {
        const char* name;
        std::string adjustParent;
        std::string adjustShell;
    };
    const std::vector<Case> cases{
        {"the child's own pid", ":", R"(export CLAUDE_PID=$$; exec "$B/claude" -p -c "$CHILD_LEVEL")"},
        {"pid 1", "export CLAUDE_PID=1", ":"},
        {"a background job", "export CLAUDE_CODE_SESSION_KIND=bg", ":"},
        {"not a child session", "export CLAUDE_CODE_CHILD_SESSION=true", ":"},
        {"a padded session id", "export CLAUDE_CODE_SESSION_ID='S-live '", ":"},
    };
    for (const Case& c : cases) {
        const auto chain = printChain(c.adjustParent, c.adjustShell);
        ASSERT_EQ(chain->readyPids().size(), 3u) << c.name;
        const pid_t child = chain->readyPids()[2];
        EXPECT_EQ(ClaudeChildLink::printChildParent(child, true, facts), std::nullopt) << c.name;
    }
}

TEST_F(LiveChildTree, ACodexExecRunLinksThroughItsShortFormLauncher) {
    // dash runs the script file named by its first argument, so "codex e" and "codex exec" are real vectors.
    testing::writeFile(folder.path() / "e", R"(echo ready $$; "$B/codex" exec; :)");
    testing::writeFile(folder.path() / "exec", testing::ChosenProcess::waitingScript());
    const std::string parent = R"(echo ready $$
export CLAUDE_CODE_CHILD_SESSION=1 CLAUDE_CODE_SESSION_ID=S-codex CLAUDE_PID=$$
"$B/codex" e; :)";
    testing::ChosenProcess chain(bin / "claude", {"claude", "-c", parent}, folder.path(),
                                 {{"B", bin.string()}}, 3);
    ASSERT_EQ(chain.readyPids().size(), 3u);
    const pid_t exec = chain.readyPids()[2];
    EXPECT_EQ(ClaudeChildLink::codexExecParent(exec, facts),
              (Parent{"S-codex", generation(chain.readyPids()[0]), generation(exec)}));
    // The launcher is an exec run itself, but its stamp names the same parent through no Codex host.
    EXPECT_TRUE(ClaudeChildLink::codexExecParent(chain.readyPids()[1], facts));
}

TEST(LiveProcessFacts, AnswerForRunningProcessesOnly) {
    const auto facts = ClaudeChildLink::liveProcessFacts();
    const auto self = facts.live(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->start, ProcessInfo::startTime(::getpid()));
    EXPECT_EQ(facts.parentOf(::getpid()), ::getppid());
    EXPECT_EQ(facts.live(0), std::nullopt);
    EXPECT_EQ(facts.live(-1), std::nullopt);
    EXPECT_EQ(facts.live(2147483647), std::nullopt);
    const auto arguments = facts.arguments(::getpid());
    ASSERT_TRUE(arguments);
    EXPECT_FALSE(arguments->empty());
    const auto environment = facts.environment(::getpid());
    ASSERT_TRUE(environment);
    // The block the process started with, whatever it set in its own environment later.
    EXPECT_TRUE(environment->contains("PATH"));
}

} // namespace
} // namespace vidav
