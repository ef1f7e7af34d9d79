#include "Vidav/Shell/OldInstanceGuard.h"

#include "TestClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using OldInstanceGuard::Instance;
using OldInstanceGuard::Outcome;

/// How a fake instance answers: after how many sleeps following each request it is gone (never when absent).
struct FakeBehaviour {
    std::optional<int> quitsAfterSleeps;
    std::optional<int> diesAfterSleepsOfKill;
    int probeError = ESRCH; ///< what signal 0 fails with once it is gone; EPERM for another user's process
    bool goneAtStart = false;
};

class FakeProcesses final : public OldInstanceGuard::ProcessLayer {
public:
    explicit FakeProcesses(Duration sleepStep = 50ms) : sleepStep_(sleepStep) {}

    void add(FakeBehaviour behaviour) {
        const auto pid = static_cast<std::int32_t>(1000 + states_.size());
        states_[pid] = {behaviour, std::nullopt, std::nullopt, behaviour.goneAtStart};
        order_.push_back({pid, 1});
    }

    std::vector<Instance> runningInstances(const std::string& name) override {
        return name == "quillmere" ? order_ : std::vector<Instance>{};
    }
    bool isTerminated(const Instance& instance) override {
        // Another user's instance never reports its end; only the probe could tell, and it is refused.
        const auto& state = states_.at(instance.pid);
        return state.gone && state.behaviour.probeError == ESRCH;
    }
    int probe(const Instance& instance) override {
        const auto& state = states_.at(instance.pid);
        if (state.behaviour.probeError != ESRCH)
            return state.behaviour.probeError;
        return state.gone ? ESRCH : 0;
    }
    void terminate(const Instance& instance) override {
        ++terminated;
        states_.at(instance.pid).sleepsSinceQuit = 0;
        settle();
    }
    void forceTerminate(const Instance& instance) override {
        ++killed;
        states_.at(instance.pid).sleepsSinceKill = 0;
        settle();
    }
    Duration uptime() override { return clock.now() - TimePoint{}; }
    void sleep(Duration duration) override {
        sleeps.push_back(duration);
        clock.advance(sleepStep_);
        for (auto& [pid, state] : states_) {
            if (state.sleepsSinceQuit)
                ++*state.sleepsSinceQuit;
            if (state.sleepsSinceKill)
                ++*state.sleepsSinceKill;
        }
        settle();
    }

    testing::TestClock clock{TimePoint{} + 100s};
    std::vector<Duration> sleeps;
    int terminated = 0;
    int killed = 0;

private:
    struct State {
        FakeBehaviour behaviour;
        std::optional<int> sleepsSinceQuit;
        std::optional<int> sleepsSinceKill;
        bool gone = false;
    };

    void settle() {
        for (auto& [pid, state] : states_) {
            const auto& b = state.behaviour;
            if ((state.sleepsSinceQuit && b.quitsAfterSleeps &&
                 *state.sleepsSinceQuit >= *b.quitsAfterSleeps) ||
                (state.sleepsSinceKill && b.diesAfterSleepsOfKill &&
                 *state.sleepsSinceKill >= *b.diesAfterSleepsOfKill))
                state.gone = true;
        }
    }

    Duration sleepStep_;
    std::map<std::int32_t, State> states_;
    std::vector<Instance> order_;
};

Outcome endWith(FakeProcesses& processes) {
    return OldInstanceGuard::endOldInstances("quillmere", processes);
}

TEST(OldInstanceGuardTests, TheOutcomeIsTheWorstOverAllInstances) {
    const FakeBehaviour quits{.quitsAfterSleeps = 3};
    const FakeBehaviour needsForce{.diesAfterSleepsOfKill = 2};
    const FakeBehaviour survives{};
    const FakeBehaviour gone{.goneAtStart = true};
    const struct {
        const char* name;
        std::vector<FakeBehaviour> instances;
        Outcome outcome;
    } cases[] = {
        {"nothing running", {}, Outcome::nothingRunning},
        {"one quits", {quits}, Outcome::quit},
        {"already gone", {gone}, Outcome::quit},
        {"one quits, one needs force", {quits, needsForce}, Outcome::forceTerminated},
        {"one survives first", {survives, quits, needsForce}, Outcome::survived},
        {"one survives last", {needsForce, quits, survives}, Outcome::survived},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        FakeProcesses processes;
        for (const auto& behaviour : each.instances)
            processes.add(behaviour);
        EXPECT_EQ(endWith(processes), each.outcome);
        for (auto slept : processes.sleeps)
            EXPECT_EQ(slept, 50ms);
    }
}

TEST(OldInstanceGuardTests, AnInstanceGoneAlreadyGetsNoRequest) {
    FakeProcesses processes;
    processes.add({.goneAtStart = true});
    EXPECT_EQ(endWith(processes), Outcome::quit);
    EXPECT_EQ(processes.terminated, 0);
    EXPECT_TRUE(processes.sleeps.empty());
}

TEST(OldInstanceGuardTests, WaitsAreBoundedByPollsAndByTime) {
    const struct {
        const char* name;
        Duration step;
        std::size_t sleeps;
        Duration elapsed;
    } cases[] = {
        // Sleeps that take what they ask: 60 polls after the quit request, 30 after the kill.
        {"exact sleeps", 50ms, 60 + 30, 4500ms},
        // Sleeps that overrun: 3.0 s and 1.5 s of uptime end the waits first.
        {"slow sleeps", 100ms, 30 + 15, 4500ms},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        FakeProcesses processes(each.step);
        processes.add({});
        const auto start = processes.clock.now();
        EXPECT_EQ(endWith(processes), Outcome::survived);
        EXPECT_EQ(processes.sleeps.size(), each.sleeps);
        EXPECT_EQ(processes.clock.now() - start, each.elapsed);
        EXPECT_EQ(processes.terminated, 1);
        EXPECT_EQ(processes.killed, 1);
    }
}

TEST(OldInstanceGuardTests, TheLastPollStillCountsAnInstanceThatEnded) {
    FakeProcesses quitOnLast;
    quitOnLast.add({.quitsAfterSleeps = 60});
    EXPECT_EQ(endWith(quitOnLast), Outcome::quit);
    EXPECT_EQ(quitOnLast.killed, 0);

    FakeProcesses diesOnLast;
    diesOnLast.add({.diesAfterSleepsOfKill = 30});
    EXPECT_EQ(endWith(diesOnLast), Outcome::forceTerminated);
}

TEST(OldInstanceGuardTests, AnotherUsersInstanceGoesThroughBothWaits) {
    FakeProcesses processes;
    processes.add({.quitsAfterSleeps = 1, .probeError = EPERM});
    EXPECT_EQ(endWith(processes), Outcome::survived);
    EXPECT_EQ(processes.sleeps.size(), 90u);
}

/// A copy of a system program under a name of the test's own, so the guard finds exactly the processes the
/// test started.
class RealInstance {
public:
    RealInstance(const std::filesystem::path& program, std::vector<std::string> arguments) {
        ::pipe(input_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input_[0], 0);
            std::vector<char*> argv;
            std::string name = program.filename().string();
            argv.push_back(name.data());
            for (auto& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(input_[0]);
    }
    ~RealInstance() {
        ::close(input_[1]);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    int input_[2] = {-1, -1};
    pid_t pid_ = -1;
};

/// Waits until the child runs its program under its new name (exec happens after fork returns).
void waitForName(pid_t pid, const std::string& name) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        auto comm = testing::readFile("/proc/" + std::to_string(pid) + "/comm");
        if (comm == name + "\n")
            return;
        ::usleep(10000);
    }
    FAIL() << "the child never ran as " << name;
}

/// Waits until the child ignores `signal` (its shell has run its `trap`), as /proc/<pid>/status tells: until
/// then the quit request would end it as it ends any other program.
void waitForIgnored(pid_t pid, int signal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string status = testing::readFile("/proc/" + std::to_string(pid) + "/status");
        const std::size_t at = status.find("SigIgn:");
        if (at != std::string::npos &&
            (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1) & 1U) != 0)
            return;
        ::usleep(10000);
    }
    FAIL() << "the child never came to ignore signal " << signal;
}

TEST(OldInstanceGuardTests, EndsRealProcessesByTheirName) {
    testing::TemporaryDirectory folder("vidav-guard");
    const auto sleeper = folder.path() / "vidavguardtest";
    std::filesystem::copy_file("/bin/sleep", sleeper);
    const auto shell = folder.path() / "vidavguardsh";
    std::filesystem::copy_file("/bin/sh", shell);

    EXPECT_EQ(OldInstanceGuard::endOldInstances("vidavguardtest"), Outcome::nothingRunning);
    {
        RealInstance instance(sleeper, {"60"});
        waitForName(instance.pid(), "vidavguardtest");
        EXPECT_EQ(OldInstanceGuard::endOldInstances("vidavguardtest"), Outcome::quit);
    }
    {
        // A shell that ignores the quit request and waits on its input.
        RealInstance instance(shell, {"-c", "trap '' TERM; read line"});
        waitForName(instance.pid(), "vidavguardsh");
        waitForIgnored(instance.pid(), SIGTERM);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(OldInstanceGuard::endOldInstances("vidavguardsh"), Outcome::forceTerminated);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    }
}

TEST(OldInstanceGuardTests, AnotherUsersRealProcessIsNeitherSignalledNorWaitedFor) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a process as another user needs root";
    const pid_t child = ::fork();
    if (child == 0) {
        // Raw system calls only: the parent has threads, and the child runs no library code after fork.
        ::prctl(PR_SET_NAME, "vidavforeign", 0, 0, 0);
        if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
            ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
            ::_exit(2);
        for (;;)
            ::pause();
    }
    ASSERT_GT(child, 0);
    waitForName(child, "vidavforeign");
    bool changedUser = false;
    for (int attempt = 0; attempt < 500 && !changedUser; ++attempt) {
        changedUser = testing::readFile("/proc/" + std::to_string(child) + "/status").find("Uid:\t65534") !=
                      std::string::npos;
        if (!changedUser)
            ::usleep(10000);
    }
    ASSERT_TRUE(changedUser);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OldInstanceGuard::endOldInstances("vidavforeign"), Outcome::nothingRunning);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the other user's process was ended";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
} // namespace vidav
