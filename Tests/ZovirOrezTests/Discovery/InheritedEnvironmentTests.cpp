#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Discovery/InheritedEnvironment.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include "ZovirOrez/Support/Text.h"

#include "ChosenProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vidav::testing {
namespace {

/// A chain of dash copies, outermost first, each started with exactly its own environment (env -i) and each
/// saying "ready <pid>"; the innermost waits.
struct EnvironmentChain {
    struct Level {
        std::filesystem::path executable;
        std::map<std::string, std::string> environment;
    };

    explicit EnvironmentChain(const std::vector<Level>& levels) {
        for (const Level& level : levels)
            ChosenProcess::placeShell(level.executable);
        std::string script = ChosenProcess::waitingScript();
        for (std::size_t index = levels.size() - 1; index >= 1; --index) {
            std::string command = "echo ready $$; /usr/bin/env -i";
            for (const auto& [name, value] : levels[index].environment)
                command += " " + shellQuoted(name + "=" + value);
            // The trailing ":" keeps this level alive as the next one's parent.
            script = command + " " + shellQuoted(levels[index].executable.string()) + " -c " +
                     shellQuoted(script) + "; :";
        }
        process = std::make_unique<ChosenProcess>(levels[0].executable,
                                                  std::vector<std::string>{"level", "-c", script}, testHome(),
                                                  levels[0].environment, static_cast<int>(levels.size()));
    }

    std::unique_ptr<ChosenProcess> process;
};

TEST(ProcessEnvironmentBlock, SplitsAtTheFirstEqualsSignAndSkipsWhatItCannotRead) {
    using namespace std::string_literals;
    EXPECT_EQ(parseEnvironmentBlock("A=1=2\0NOEQUALS\0B=\xff\0C=x\0C=y\0"s),
              (EnvironmentVariables{{"A", "1=2"}, {"C", "y"}}));
    EXPECT_EQ(parseEnvironmentBlock("A=1\0\0B=2\0"s), (EnvironmentVariables{{"A", "1"}})) << "empty ends it";
    EXPECT_EQ(parseEnvironmentBlock("NOEQUALS\0"s), std::nullopt);
    EXPECT_EQ(parseEnvironmentBlock(""), std::nullopt);
}

TEST(InheritedEnvironment, WalksUpToTheNearestProcessWithTerminalVariablesKeepingOnlyThose) {
    const auto bin = testHome() / "walk";
    const std::map<std::string, std::string> terminal{
        {"TMUX_PANE", "%7"}, {"TERM_PROGRAM", "tmux"}, {"OPENAI_API_KEY", "sk-secret"}};
    // terminal-holder → wrapper (no terminal variables) → codex
    EnvironmentChain chain({{bin / "holder", terminal},
                            {bin / "wrapper", {{"PATH", "/usr/bin"}}},
                            {bin / "codex", {{"OPENAI_API_KEY", "sk-secret"}}}});
    const pid_t codex = chain.process->readyPids().back();
    EXPECT_EQ(ProcessInfo::environment(codex), (EnvironmentVariables{{"OPENAI_API_KEY", "sk-secret"}}));
    EXPECT_EQ(InheritedEnvironment::ancestorEnvironmentWitness(codex),
              (EnvironmentVariables{{"TERM_PROGRAM", "tmux"}, {"TMUX_PANE", "%7"}}));

    // The application's own app-server child is never walked.
    CodexAppServerChildren::add(codex);
    EXPECT_FALSE(InheritedEnvironment::ancestorEnvironmentWitness(codex));
    CodexAppServerChildren::remove(codex);
}

TEST(InheritedEnvironment, StopsAtAShellAboveTheStartButReadsAShellItStartsAt) {
    const auto bin = testHome() / "walkstop";
    const std::map<std::string, std::string> terminal{{"KITTY_WINDOW_ID", "3"}};
    EnvironmentChain chain({{bin / "zsh", terminal}, {bin / "codex", {{"HOME", "/nowhere"}}}});
    const auto pids = chain.process->readyPids();
    EXPECT_FALSE(InheritedEnvironment::ancestorEnvironmentWitness(pids.back())) << "zsh stops the walk";
    EXPECT_EQ(InheritedEnvironment::ancestorEnvironmentWitness(pids.front()), terminal) << "depth 0 is read";
}

TEST(InheritedEnvironment, LooksAtMostEightAncestorsUp) {
    const auto bin = testHome() / "walkdeep";
    for (const int ancestorsAbove : {8, 9}) {
        std::vector<EnvironmentChain::Level> levels{{bin / "holder", {{"WEZTERM_PANE", "12"}}}};
        for (int index = 1; index < ancestorsAbove; ++index)
            levels.push_back({bin / ("level" + std::to_string(index)), {{"X", "1"}}});
        levels.push_back({bin / "codex", {{"X", "1"}}});
        EnvironmentChain chain(levels);
        const auto found =
            InheritedEnvironment::ancestorEnvironmentWitness(chain.process->readyPids().back());
        EXPECT_EQ(found.has_value(), ancestorsAbove == 8) << ancestorsAbove << " ancestors up";
    }
}

TEST(InheritedEnvironment, RemembersMissesByProcessIncarnationUnlessReAsked) {
    const auto bin = testHome() / "walkmemo";
    EnvironmentChain chain({{bin / "sh", {{"TMUX", "/tmp/t,1,0"}}}, {bin / "codex", {{"X", "1"}}}});
    const pid_t codex = chain.process->readyPids().back();
    const auto started = ProcessInfo::startTime(codex);
    ASSERT_TRUE(started);
    EXPECT_EQ(InheritedEnvironment::walkKey(42, TimePoint(std::chrono::seconds(1700000000))),
              "42@1700000000.0");
    EXPECT_EQ(InheritedEnvironment::walkKey(42, std::nullopt), "42@?");

    InheritedEnvironmentWalkMemo memo;
    EXPECT_FALSE(InheritedEnvironment::walkedInheritedEnvironment(codex, started, false, memo));
    EXPECT_EQ(memo.size(), 0u) << "a re-asked miss is walked again next time";
    EXPECT_FALSE(InheritedEnvironment::walkedInheritedEnvironment(codex, started, true, memo));
    EXPECT_TRUE(memo.contains(InheritedEnvironment::walkKey(codex, started)));
    // A remembered miss is not walked again, even at the process that would now answer.
    memo.insert(InheritedEnvironment::walkKey(chain.process->readyPids().front(), std::nullopt));
    EXPECT_FALSE(InheritedEnvironment::walkedInheritedEnvironment(chain.process->readyPids().front(),
                                                                  std::nullopt, true, memo));
    EXPECT_TRUE(InheritedEnvironment::ancestorEnvironmentWitness(chain.process->readyPids().front()));
}

TEST(InheritedEnvironment, AnotherUsersProcessHasNoReadableEnvironment) {
    struct stat first {};
    if (::geteuid() == 0 || ::stat("/proc/1", &first) != 0 || first.st_uid == ::geteuid())
        GTEST_SKIP() << "process 1 is readable here";
    EXPECT_FALSE(ProcessInfo::environment(1));
    EXPECT_FALSE(InheritedEnvironment::ancestorEnvironmentWitness(1));
}

} // namespace
} // namespace vidav::testing
