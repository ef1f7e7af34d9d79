#include "ZovirOrez/Platform/ProcessInfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidav::testing {
namespace {

using ProcessInfo::ProcessStat;

/// A shell child that says "ready" and then waits on its standard input until the test ends it. The kernel
/// fills in a new program's arguments a moment after posix_spawn returns, so the test waits for the word.
class WaitingChild {
public:
    explicit WaitingChild(std::vector<std::string> argv) {
        int ends[2], said[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(said, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, said[1], STDOUT_FILENO);
        std::vector<char*> pointers;
        for (std::string& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        ::close(said[1]);
        input_ = ends[1];
        char word[6] = {};
        std::size_t got = 0;
        while (got < 5) {
            const ssize_t count = ::read(said[0], word + got, 5 - got);
            if (count <= 0)
                break;
            got += static_cast<std::size_t>(count);
        }
        EXPECT_STREQ(word, "ready");
        ::close(said[0]);
    }
    ~WaitingChild() {
        ::close(input_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    int input_ = -1;
};

TEST(ProcessInfo, ParsesStatLinesWhoseCommandNameHoldsBlanksAndParentheses) {
    const std::string line =
        "4242 (my (odd) name)) S 77 4242 4242 34817 4242 4194304 100 0 0 0 1 2 0 0 20 0 1 0 "
        "987654 1000000 100 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
    const auto stat = ProcessInfo::parseStat(line);
    ASSERT_TRUE(stat);
    EXPECT_EQ(
        *stat,
        (ProcessStat{.pid = 4242, .state = 'S', .parentPID = 77, .ttyNumber = 34817, .startTicks = 987654}));

    for (const char* broken : {"", "4242 no parentheses", "x (a) S 1 2 3 4", "4242 (a) S 77 1 1"})
        EXPECT_FALSE(ProcessInfo::parseStat(broken)) << broken;
    EXPECT_EQ(ProcessInfo::commandNameInStat(line), "my (odd) name)");
    EXPECT_EQ(ProcessInfo::commandNameInStat("4242 no parentheses"), std::nullopt);
    EXPECT_EQ(ProcessInfo::commandNameInStat("4242 ) S ("), std::nullopt);
}

TEST(ProcessInfo, ReadsThisProcessAndItsParent) {
    const auto stat = ProcessInfo::readStat(::getpid());
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->pid, ::getpid());
    EXPECT_EQ(stat->parentPID, ::getppid());
    EXPECT_GT(stat->startTicks, 0u);
    EXPECT_EQ(ProcessInfo::executablePath(::getpid()),
              std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(ProcessInfo::readStat(0));
    EXPECT_FALSE(ProcessInfo::executablePath(-1));
}

TEST(ProcessInfo, ReportsAnExecutableReplacedWhileItRunsByItsPath) {
    // Agents update themselves while running: the kernel then marks the old file " (deleted)".
    TemporaryDirectory directory;
    const auto agent = directory.path() / "claude";
    std::filesystem::copy_file("/bin/sh", agent);
    WaitingChild child({agent.string(), "-c", "echo ready; read line"});
    std::filesystem::remove(agent);
    ASSERT_TRUE(std::filesystem::read_symlink("/proc/" + std::to_string(child.pid()) + "/exe")
                    .string()
                    .ends_with(" (deleted)"));
    EXPECT_EQ(ProcessInfo::executablePath(child.pid()), agent.string());
}

TEST(ProcessInfo, ArgumentsAreAllOrNothing) {
    using Arguments = std::vector<std::string>;
    EXPECT_EQ(ProcessInfo::parseArguments(std::string_view("codex\0app-server\0\0", 18)),
              (Arguments{"codex", "app-server", ""}));
    EXPECT_FALSE(ProcessInfo::parseArguments(""));
    EXPECT_FALSE(ProcessInfo::parseArguments(std::string_view("codex\0app-ser", 13)))
        << "cut off: no list at all";

    WaitingChild child({"/bin/sh", "-c", "echo ready; read line", "name with blanks", ""});
    EXPECT_EQ(ProcessInfo::arguments(child.pid()),
              (Arguments{"/bin/sh", "-c", "echo ready; read line", "name with blanks", ""}));
}

TEST(ProcessInfo, NamesTheScriptThatAnInterpreterRuns) {
    for (const char* name : {"node", "bun", "deno", "python3", "python3.12", "python", "perl", "ruby"})
        EXPECT_TRUE(ProcessInfo::isScriptInterpreter(std::string("/usr/bin/") + name)) << name;
    for (const char* name : {"claude", "codex", "python-config", "pythonista", "sh", "nodemon"})
        EXPECT_FALSE(ProcessInfo::isScriptInterpreter(std::string("/usr/bin/") + name)) << name;

    // A shell binary named like an interpreter runs a script file named like an agent.
    TemporaryDirectory directory;
    const auto interpreter = directory.path() / "python3";
    std::filesystem::copy_file("/bin/sh", interpreter);
    const auto script = directory.path() / "claude";
    writeFile(script, "echo ready\nread line\n");
    WaitingChild child({interpreter.string(), "-e", script.string(), "--resume"});
    EXPECT_EQ(ProcessInfo::executablePath(child.pid()), interpreter.string() + " " + script.string());
}

TEST(ProcessInfo, FindsTerminalDevicesByTheirKernelNumber) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    struct stat status {};
    ASSERT_EQ(::fstat(slave, &status), 0);
    const std::uint64_t deviceMajor = major(status.st_rdev), deviceMinor = minor(status.st_rdev);
    const std::uint64_t kernelNumber =
        (deviceMinor & 0xff) | (deviceMajor << 8) | ((deviceMinor & ~0xffull) << 12);
    EXPECT_EQ(ProcessInfo::terminalDevicePath(kernelNumber), std::string(name));
    EXPECT_FALSE(ProcessInfo::terminalDevicePath(0));
    ::close(slave);
    ::close(master);
}

} // namespace
} // namespace vidav::testing
