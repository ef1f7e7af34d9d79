#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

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

} // namespace
} // namespace vidav
