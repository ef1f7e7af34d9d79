#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"

#include "Tests/Common/TestSupport.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <poll.h>
#include <sstream>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vidav {
namespace {

using Failure = ClaudeAgentListProbeFailure;
namespace fs = std::filesystem;

// Fake tools: shell scripts that stand where the real tool would.
class ClaudeAgentListProbeTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"vidav-probe"};

    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = folder.path() / name;
        fs::create_directories(path.parent_path());
        testing::writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    SystemClaudeAgentListProbe probeOf(const fs::path& tool) {
        SystemClaudeAgentListProbe probe;
        probe.executable = [tool] { return std::optional<std::string>(tool.string()); };
        probe.environment = {{"PATH", "/usr/bin:/bin"}, {"READY", (folder.path() / "ready").string()}};
        probe.timeout = 20;
        return probe;
    }

    // A profile Claude has run under: it holds Claude's state file.
    std::string profile(const std::string& name = "p") {
        const fs::path path = folder.path() / "profiles" / name;
        fs::create_directories(path);
        testing::writeFile(path / ".claude.json", "{}");
        return path.string();
    }

    // A FIFO the fake tool writes one line into once it runs: the test knows the child is up without polling.
    void makeReadyFifo() { ASSERT_EQ(::mkfifo((folder.path() / "ready").c_str(), 0600), 0); }
    std::string readyLine() {
        const int fd = ::open((folder.path() / "ready").c_str(), O_RDONLY | O_NONBLOCK);
        std::string line;
        pollfd polled{fd, POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&polled, 1, 20000) > 0) {
            char buffer[256];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0)
                line.append(buffer, static_cast<std::size_t>(count));
            else if (count == 0 && !line.empty())
                break;
        }
        ::close(fd);
        return line;
    }
};

// Gone, or dead and waiting only for its new parent to reap it.
bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    const auto stat = ProcessInfo::readStat(pid);
    return !stat || ProcessInfo::isZombie(*stat);
}

TEST_F(ClaudeAgentListProbeTest, OutcomesOfAToolThatEnds) {
    struct Case {
        const char* name;
        const char* body;
        ClaudeAgentListProbeResult result;
    };
    const std::vector<Case> cases{
        {"empty", "echo '[]'", ClaudeAgentList::Snapshot{{}, true}},
        {"rows", R"(printf '%s' '[{"sessionId":"s","status":"busy"},3]')",
         ClaudeAgentList::Snapshot{
             {ClaudeAgentList::Record{.sessionID = "s", .activity = ClaudeAgentList::Activity::working}},
             false}},
        {"failing", "echo '[]'; exit 1", std::unexpected(Failure::exit)},
        {"signalled", "kill -9 $$", std::unexpected(Failure::exit)},
        {"object", "echo '{}'", std::unexpected(Failure::malformed)},
        {"text", "echo 'Unknown command: agents'", std::unexpected(Failure::malformed)},
        {"silent", "exit 0", std::unexpected(Failure::malformed)},
    };
    for (const Case& c : cases) {
        auto probe = probeOf(script(c.name, c.body));
        EXPECT_EQ(probe.read(profile()), c.result) << c.name;
    }
}

TEST_F(ClaudeAgentListProbeTest, TheChildSeesTheProfileTheRootFolderAndNoInput) {
    auto probe = probeOf(script(
        "facts",
        R"sh(printf '%s|%s|%s|%s' "$CLAUDE_CONFIG_DIR" "$(pwd)" "$(readlink /proc/self/fd/0)" "$*" > "$READY.facts"
printf '%s' "$(ps -o pgid= -p $$ | tr -d ' ')" > "$READY.group"
echo '[]')sh"));
    probe.environment["CLAUDE_CONFIG_DIR"] = "/old";
    const std::string work = profile(".claude-work");
    EXPECT_TRUE(probe.read(work).has_value());
    EXPECT_EQ(testing::readFile(folder.path() / "ready.facts"), work + "|/|/dev/null|agents --json");
    // The tool led a process group of its own, not ours.
    EXPECT_NE(testing::readFile(folder.path() / "ready.group"), std::to_string(::getpgrp()));
    EXPECT_EQ(probe.environment["CLAUDE_CONFIG_DIR"], "/old");
}

// Claude writes its first-start files into whatever profile it is pointed at: the default folder must reach
// it as the unset variable, and a profile without Claude's state file is never handed to the tool.
TEST_F(ClaudeAgentListProbeTest, TheDefaultFolderIsLeftUnnamedAndANeverUsedProfileIsNotRun) {
    const fs::path home = folder.path() / "home";
    fs::create_directories(home / ".claude");
    auto probe = probeOf(script("seen", R"sh(printf '%s' "${CLAUDE_CONFIG_DIR-unset}" > "$READY.seen"
echo '[]')sh"));
    probe.environment["HOME"] = home.string() + "/";
    probe.environment["CLAUDE_CONFIG_DIR"] = (home / ".claude").string();
    const fs::path seen = folder.path() / "ready.seen";
    const std::string other = (folder.path() / "other").string();
    fs::create_directories(other);
    testing::writeFile(home / ".claude/.claude.json", "{}"); // a state file in the wrong place counts not

    struct Case {
        std::string profile;
        std::string seen; ///< empty: the tool did not run
    };
    const std::vector<Case> before{{(home / ".claude").string(), ""}, {other, ""}};
    for (const Case& c : before) {
        fs::remove(seen);
        EXPECT_EQ(probe.read(c.profile), (ClaudeAgentList::Snapshot{{}, true})) << c.profile;
        EXPECT_FALSE(fs::exists(seen)) << c.profile;
    }
    testing::writeFile(home / ".claude.json", "{}");
    testing::writeFile(fs::path(other) / ".claude.json", "{}");
    const std::vector<Case> after{
        {(home / ".claude").string(), "unset"}, {(home / ".claude/").string(), "unset"}, {other, other}};
    for (const Case& c : after) {
        fs::remove(seen);
        EXPECT_TRUE(probe.read(c.profile).has_value()) << c.profile;
        EXPECT_EQ(testing::readFile(seen), c.seen) << c.profile;
    }
}

TEST_F(ClaudeAgentListProbeTest, TheCapCountsBothStreamsAndExactlyTheCapPasses) {
    const std::size_t cap = 300000; // several rounds of eight chunks
    const std::string pad = "head -c " + std::to_string(cap - 2) + " /dev/zero | tr '\\0' ' '";
    struct Case {
        const char* name;
        std::string body;
        bool passes;
    };
    const std::vector<Case> cases{
        {"exact", "printf '['; " + pad + "; printf ']'", true},
        {"onemore", "printf '['; " + pad + "; printf ' ]'", false},
        {"stderr", "printf '['; " + pad + "; printf ']'; printf x >&2", false},
        {"errors", "head -c " + std::to_string(cap + 1) + " /dev/zero >&2; echo '[]'", false},
    };
    for (const Case& c : cases) {
        auto probe = probeOf(script(c.name, c.body));
        probe.maxOutputBytes = cap;
        const auto result = probe.read(profile());
        if (c.passes)
            EXPECT_EQ(result, (ClaudeAgentList::Snapshot{{}, true})) << c.name;
        else
            EXPECT_EQ(result, std::unexpected(Failure::oversized)) << c.name;
    }
}

TEST_F(ClaudeAgentListProbeTest, ATimedOutToolAndItsHelpersAreGoneAQuarterSecondLater) {
    // Ignores the polite signal, and leaves a helper of its own behind.
    auto probe = probeOf(script("stubborn", R"(trap '' TERM
sleep 600 &
echo "$$ $!" > "$READY.pids"
while :; do sleep 1; done)"));
    probe.timeout = 0.3;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(probe.read(profile()), std::unexpected(Failure::timeout));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(elapsed, 0.3 + 0.25 - 0.02);
    EXPECT_LT(elapsed, 0.3 + 0.25 + 0.5);
    pid_t tool = 0, helper = 0;
    std::istringstream(testing::readFile(folder.path() / "ready.pids")) >> tool >> helper;
    ASSERT_GT(tool, 1);
    EXPECT_TRUE(processGone(tool)); // reaped by the probe itself
    // The helper got its SIGKILL with the group; on a loaded machine the kernel may still be tearing it down.
    const auto killedBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!processGone(helper) && std::chrono::steady_clock::now() < killedBy)
        std::this_thread::yield();
    EXPECT_TRUE(processGone(helper));

    // A time-out of 0 still gives the tool a hundredth of a second; a polite tool goes at once.
    auto hasty = probeOf(script("hasty", "exec sleep 600"));
    hasty.timeout = 0;
    const auto hastyStart = std::chrono::steady_clock::now();
    EXPECT_EQ(hasty.read(profile()), std::unexpected(Failure::timeout));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - hastyStart).count(), 0.25);
}

TEST_F(ClaudeAgentListProbeTest, OneChildAtATimeAndCancellation) {
    makeReadyFifo();
    auto slow = probeOf(script("slow", "echo ready > \"$READY\"; exec sleep 600"));
    std::stop_source stop;
    auto first = std::async(std::launch::async, [&] { return slow.read(profile(), stop.get_token()); });
    EXPECT_EQ(readyLine(), "ready\n");

    // Another instance, even one with no tool at all, is turned away at once while the child runs.
    auto other = probeOf(script("quick", "echo '[]'"));
    EXPECT_EQ(other.read("/q"), std::unexpected(Failure::busy));
    SystemClaudeAgentListProbe none;
    none.executable = [] { return std::optional<std::string>(); };
    EXPECT_EQ(none.read("/q"), std::unexpected(Failure::busy));

    stop.request_stop();
    EXPECT_EQ(first.get(), std::unexpected(Failure::cancelled));
    EXPECT_EQ(none.read("/q"), std::unexpected(Failure::unavailable));
    EXPECT_TRUE(other.read(profile("q")).has_value());

    // Cancelled before it starts: the tool never runs.
    auto marker = probeOf(script("marker", "touch \"$READY.ran\"; echo '[]'"));
    std::stop_source early;
    early.request_stop();
    EXPECT_EQ(marker.read(profile(), early.get_token()), std::unexpected(Failure::cancelled));
    EXPECT_FALSE(fs::exists(folder.path() / "ready.ran"));
}

TEST_F(ClaudeAgentListProbeTest, ToolSearchTriesTheFixedPlacesThenAbsolutePathEntries) {
    const fs::path home = folder.path() / "home";
    const fs::path relative = folder.path() / "rel";
    const fs::path absolute = folder.path() / "abs";
    const fs::path plainFile = folder.path() / "plain";
    fs::create_directories(home);
    fs::create_directories(relative);
    fs::create_directories(plainFile);
    script("abs/claude", "echo '[]'");
    script("rel/claude", "echo '[]'");
    testing::writeFile(plainFile / "claude", "not executable");
    if (fs::exists("/usr/local/bin/claude") || fs::exists("/opt/homebrew/bin/claude"))
        GTEST_SKIP() << "a claude is installed in a fixed place on this machine";

    const fs::path cwd = fs::current_path();
    fs::current_path(folder.path());
    const std::string path = "rel:" + plainFile.string() + ":" + absolute.string() + "/";
    EXPECT_EQ(SystemClaudeAgentListProbe::locateExecutable(home.string(), path),
              absolute.string() + "/claude");
    EXPECT_EQ(SystemClaudeAgentListProbe::locateExecutable(home.string(), "rel::"), std::nullopt);
    script("home/.local/bin/claude", "echo '[]'");
    EXPECT_EQ(SystemClaudeAgentListProbe::locateExecutable(home.string(), path),
              (home / ".local/bin/claude").string());
    fs::current_path(cwd);
}

TEST_F(ClaudeAgentListProbeTest, TheRealClaudeCodeListsNothingForAFreshFolder) {
    std::string failure;
    const auto peer = testing::npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348",
                                       "node_modules/@anthropic-ai/claude-code/bin/claude.exe", failure);
    ASSERT_TRUE(peer) << failure;
    const fs::path profile = folder.path() / "profile";
    fs::create_directories(profile);
    SystemClaudeAgentListProbe probe = SystemClaudeAgentListProbe::application();
    const std::string tool = (*peer / "node_modules/@anthropic-ai/claude-code/bin/claude.exe").string();
    probe.executable = [tool] { return std::optional<std::string>(tool); };
    probe.environment["DISABLE_TELEMETRY"] = "1";
    probe.environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
    probe.timeout = 30;
    EXPECT_EQ(probe.read(profile.string()), (ClaudeAgentList::Snapshot{{}, true}));
    EXPECT_TRUE(fs::is_empty(profile)); // never run there: nothing written
    testing::writeFile(profile / ".claude.json", "{}");
    EXPECT_EQ(probe.read(profile.string()), (ClaudeAgentList::Snapshot{{}, true}));
}

} // namespace
} // namespace vidav
