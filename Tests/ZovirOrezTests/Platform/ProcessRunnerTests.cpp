#include "ZovirOrez/Platform/ProcessRunner.h"

#include "TestSupport.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vidav {
namespace {

using ProcessRunner::run;

TEST(ProcessRunner, GivesTheWholeOutputOfAToolThatExitsWithStatusZero) {
    EXPECT_EQ(run("/bin/sh", {"-c", "printf 'a b\\n'; echo err >&2"}, std::nullopt, 10), "a b\n");
    // More than a pipe holds: the output is drained while the tool runs.
    const auto large = run("/bin/sh", {"-c", "head -c 300000 /dev/zero"}, std::nullopt, 10);
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->size(), 300000u);
    EXPECT_EQ(run("/bin/sh", {"-c", "true"}, std::nullopt, 10), "");
}

TEST(ProcessRunner, LaysTheGivenEnvironmentOverTheInheritedOne) {
    ::setenv("VIDAV_RUNNER_KEPT", "kept", 1);
    EXPECT_EQ(run("/bin/sh", {"-c", "printf '%s %s' \"$VIDAV_RUNNER_KEPT\" \"$VIDAV_RUNNER_SET\""},
                  std::map<std::string, std::string>{{"VIDAV_RUNNER_SET", "set"}}, 10),
              "kept set");
    ::unsetenv("VIDAV_RUNNER_KEPT");
}

TEST(ProcessRunner, ReplacesAnInheritedVariableOfTheSameName) {
    ::setenv("VIDAV_RUNNER_A", "old", 1);
    ::setenv("VIDAV_RUNNER_KEPT", "kept", 1);
    EXPECT_EQ(run("/bin/sh", {"-c", "printf '%s %s' \"$VIDAV_RUNNER_A\" \"$VIDAV_RUNNER_KEPT\""},
                  std::map<std::string, std::string>{{"VIDAV_RUNNER_A", "1"}}, 10),
              "1 kept");
    ::unsetenv("VIDAV_RUNNER_A");
    ::unsetenv("VIDAV_RUNNER_KEPT");
}

TEST(ProcessRunner, AMissingToolGivesNothingAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("/nonexistent/tool", {}, std::nullopt, 30), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ProcessRunner, AMebibyteOfOutputComesWhole) {
    const auto output = run("/bin/sh", {"-c", "head -c 1048576 /dev/urandom"}, std::nullopt, 20);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->size(), 1048576u);
}

TEST(ProcessRunner, AToolThatFloodsItsOutputIsEndedAndGivesNothing) {
    const auto start = std::chrono::steady_clock::now();
    // Ignores SIGTERM too: the closed pipe still ends it.
    EXPECT_EQ(run("/bin/sh", {"-c", "trap '' TERM; cat /dev/zero"}, std::nullopt, 60), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Just past the limit is already too much; at the limit is whole.
    const auto limit = std::to_string(maximumCapturedOutput);
    EXPECT_EQ(run("/bin/sh", {"-c", "head -c $((" + limit + " + 1)) /dev/zero"}, std::nullopt, 60),
              std::nullopt);
    const auto whole = run("/bin/sh", {"-c", "head -c " + limit + " /dev/zero"}, std::nullopt, 60);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), maximumCapturedOutput);
}

TEST(ProcessRunner, GivesNothingForAFailedLaunchOrANonZeroStatus) {
    EXPECT_EQ(run("/nonexistent/tool", {}, std::nullopt, 10), std::nullopt);
    EXPECT_EQ(run("/bin/sh", {"-c", "echo partial; exit 3"}, std::nullopt, 10), std::nullopt);
    EXPECT_EQ(run("/bin/sh", {"-c", "kill -9 $$"}, std::nullopt, 10), std::nullopt);
}

TEST(ProcessRunner, EndsAToolThatOutlivesTheTimeOutEvenWhenItIgnoresSIGTERM) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        run("/bin/sh", {"-c", "trap '' TERM; echo started; while :; do sleep 0.05; done"}, std::nullopt, 0.3),
        std::nullopt);
    // 0.3 s, then one second for SIGTERM before SIGKILL; generous room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(ProcessRunner, KillsATermIgnoringToolAboutASecondAfterTheTimeOutAndLeavesNoZombie) {
    const testing::TemporaryDirectory folder;
    const std::string pidFile = (folder.path() / "runner-child.pid").string();
    const auto start = std::chrono::steady_clock::now();
    // exec: the pid written is the process the runner signals, not a shell above it.
    EXPECT_EQ(
        run("/bin/sh", {"-c", "echo $$ > " + pidFile + "; trap '' TERM; exec sleep 30"}, std::nullopt, 0.2),
        std::nullopt);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1150)); // 0.2 s, then a second of SIGTERM's grace
    EXPECT_LT(elapsed, std::chrono::milliseconds(3200));
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0);
    // Reaped: no process of that pid, not even a zombie, remains ours.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(ProcessInfo::readStat(child).has_value());
}

TEST(ProcessRunnerTty, ReadsPsAnswers) {
    const struct {
        std::string_view output;
        std::optional<std::string> device;
    } cases[] = {
        {"pts/3\n", "/dev/pts/3"},   {"ttys004\n", "/dev/ttys004"}, {"/dev/ttys004", "/dev/ttys004"},
        {"  tty1  \n", "/dev/tty1"}, {"??", std::nullopt},          {"?\n", std::nullopt},
        {"", std::nullopt},          {" \n", std::nullopt},         {"pts/\xff", std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(ProcessRunner::ttyFromPsOutput(example.output), example.device) << example.output;
}

/// A child that sleeps in a session of its own, with `terminal` (when not -1) as its controlling terminal.
pid_t startSleeperInNewSession(int terminal) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (terminal >= 0)
            ::ioctl(terminal, TIOCSCTTY, 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(devnull, fd);
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

/// Waits, bounded, until the forked child runs sleep: the session and terminal are set up before the exec.
bool awaitExecOfSleep(pid_t child) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        const auto path = ProcessInfo::executablePath(child);
        if (path && path->ends_with("/sleep"))
            return true;
        ::usleep(10000);
    }
    return false;
}

void endSleeper(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(ProcessRunnerTty, FindsThePseudoTerminalOfAChildAndNoneForASessionWithout) {
    EXPECT_EQ(ProcessRunner::ttyForPid(0), std::nullopt);
    EXPECT_EQ(ProcessRunner::ttyForPid(-5), std::nullopt);

    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const pid_t withTerminal = startSleeperInNewSession(slave);
    const pid_t without = startSleeperInNewSession(-1);
    ASSERT_TRUE(awaitExecOfSleep(withTerminal));
    ASSERT_TRUE(awaitExecOfSleep(without));
    EXPECT_EQ(ProcessRunner::ttyForPid(withTerminal), std::string(name));
    EXPECT_EQ(ProcessRunner::ttyForPid(without), std::nullopt);
    endSleeper(withTerminal);
    endSleeper(without);
    ::close(slave);
    ::close(master);
}

TEST(ProcessRunnerCaptured, KeepsBothStreamsAndTellsAnExitFromASignalFromAnEarlyEnd) {
    const auto shell = [](std::string script) {
        return ChildCommand{"/bin/sh", {"-c", std::move(script)}, environmentWith({})};
    };
    const CapturedRun both = runCaptured(shell("printf out; printf err >&2; exit 4"), 10);
    EXPECT_EQ(both.standardOutput, "out");
    EXPECT_EQ(both.standardError, "err");
    EXPECT_EQ(both.status, 4);
    EXPECT_FALSE(both.endedEarly);

    const CapturedRun killed = runCaptured(shell("kill -9 $$"), 10);
    EXPECT_EQ(killed.status, SIGKILL);
    EXPECT_FALSE(killed.endedEarly);

    // A tool that answers SIGTERM with status 0 still ran too long.
    const CapturedRun late = runCaptured(shell("trap 'exit 0' TERM; while :; do sleep 0.05; done"), 0.2);
    EXPECT_TRUE(late.endedEarly);

    const CapturedRun missing = runCaptured({"/nonexistent/tool", {}, environmentWith({})}, 10);
    EXPECT_FALSE(missing.startError.empty());
    EXPECT_EQ(missing.status, -1);
}

TEST(ProcessRunnerCaptured, AStoppedRunEndsItsChildAtOnceWhateverTheTimeOut) {
    std::stop_source stop;
    stop.request_stop(); // the application quitting while a remote command runs
    const auto start = std::chrono::steady_clock::now();
    const CapturedRun run =
        runCaptured({"/bin/sh", {"-c", "trap '' TERM; while :; do sleep 0.05; done"}, environmentWith({})},
                    60, stop.get_token());
    EXPECT_TRUE(run.endedEarly);
    EXPECT_NE(run.status, 0);
    // Far under the 60-second time-out; generous room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The bounds the census probe runs under: both streams counted together, a group of its own in the root
// folder, and a handler's view of the running child.
TEST(ProcessRunnerCaptured, CountsBothStreamsTogetherAndStartsAGroupOfItsOwnWhereAsked) {
    const auto shell = [](std::string script) {
        return ChildCommand{"/bin/sh", {"-c", std::move(script)}, environmentWith({}), "/", true};
    };
    const struct {
        const char* script;
        bool overflows;
    } caps[] = {
        {"printf 1234; printf 56 >&2", false},
        {"printf 1234; printf 567 >&2", true},
        {"printf 1234567", true},
    };
    for (const auto& row : caps) {
        const CapturedRun ran = runCaptured(shell(row.script), CaptureLimits{.outputBytes = 6});
        EXPECT_EQ(ran.outputOverflowed, row.overflows) << row.script;
        EXPECT_LE(ran.standardOutput.size() + ran.standardError.size(), 6u) << row.script;
    }

    std::atomic<std::int32_t> running{-1};
    const CapturedRun facts =
        runCaptured(shell(R"sh(printf '%s|%s|%s' "$(pwd)" "$$" "$(ps -o pgid= -p $$ | tr -d ' ')")sh"),
                    CaptureLimits{.runningChild = &running});
    EXPECT_EQ(running.load(), 0);
    const auto first = facts.standardOutput.find('|');
    const auto second = facts.standardOutput.rfind('|');
    EXPECT_EQ(facts.standardOutput.substr(0, first), "/");
    // It leads its own group.
    EXPECT_EQ(facts.standardOutput.substr(first + 1, second - first - 1),
              facts.standardOutput.substr(second + 1));
}

TEST(ProcessRunnerCaptured, ATimedOutGroupEndsWithEveryHelperAfterTheGrace) {
    testing::TemporaryDirectory folder("vidav-runner-group");
    const std::string pids = (folder.path() / "pids").string();
    const auto start = std::chrono::steady_clock::now();
    const CapturedRun ran = runCaptured(
        {"/bin/sh",
         {"-c", "trap '' TERM; sleep 600 & echo \"$!\" > '" + pids + "'; while :; do sleep 0.05; done"},
         environmentWith({}),
         "",
         true},
        CaptureLimits{.timeoutSeconds = 0.2, .terminationGraceSeconds = 0.1});
    EXPECT_TRUE(ran.endedEarly);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    pid_t helper = 0;
    std::ifstream(pids) >> helper;
    ASSERT_GT(helper, 1);
    const auto killedBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const auto gone = [&] {
        const auto stat = ProcessInfo::readStat(helper);
        return (::kill(helper, 0) != 0 && errno == ESRCH) || !stat || ProcessInfo::isZombie(*stat);
    };
    while (!gone() && std::chrono::steady_clock::now() < killedBy)
        std::this_thread::yield();
    EXPECT_TRUE(gone());
}

TEST(ProcessRunner, ADetachedStartReturnsWhileTheProgramRunsOn) {
    testing::TemporaryDirectory folder("vidav-runner-detached");
    const auto fifo = folder.path() / "it's here";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The program blocks on the FIFO until the test reads it: the start cannot have waited for it.
    ASSERT_TRUE(
        ProcessRunner::startDetached("sh", {"-c", "echo \"$1\" > \"$2\"", "sh", "a b; $x", fifo.string()}));
    // Opened without blocking and polled, so a program that never started fails the test instead of hanging
    // it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string line;
    pollfd polled{reader, POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&polled, 1, 20000) > 0) {
        char buffer[256];
        const ssize_t count = ::read(reader, buffer, sizeof buffer);
        if (count > 0)
            line.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 && !line.empty())
            break;
    }
    ::close(reader);
    line = line.substr(0, line.find('\n'));
    EXPECT_EQ(line, "a b; $x");
}

} // namespace
} // namespace vidav
