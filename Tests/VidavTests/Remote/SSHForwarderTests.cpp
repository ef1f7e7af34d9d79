#include "RemoteTestSupport.h"
#include "TestSupport.h"

#include "Vidav/Remote/SSHForwarder.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
using Kind = ForwardStatus::Kind;

RemoteHost forwarderHost(std::optional<std::int64_t> port = std::nullopt, std::string identity = "",
                         std::string authSocket = "") {
    return RemoteHost{
        "h1", "Box", "box.example", "dev", port, std::move(identity), true, std::move(authSocket), ""};
}

const std::vector<std::string> fixedOptions{"-N", "-T",
                                            "-o", "BatchMode=yes",
                                            "-o", "ExitOnForwardFailure=yes",
                                            "-o", "ServerAliveInterval=15",
                                            "-o", "ServerAliveCountMax=2",
                                            "-o", "StreamLocalBindUnlink=yes",
                                            "-o", "StreamLocalBindMask=0177",
                                            "-o", "ControlMaster=no",
                                            "-o", "ControlPath=none"};

std::vector<std::string> concat(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(SSHForwarderArguments, ForwardAndCleanupLinesPutOptionsBeforeTheTargetAndEndOptionsWithDashDash) {
    struct Case {
        RemoteHost host;
        std::vector<std::string> forwardTail;
        std::vector<std::string> cleanupMiddle;
    };
    const std::vector<Case> cases{
        {forwarderHost(), {"-R", "/tmp/r.sock:/l.sock", "--", "dev@box.example"}, {}},
        {forwarderHost(22, "  ~/.ssh/id  \n"),
         {"-p", "22", "-i", "~/.ssh/id", "-R", "/tmp/r.sock:/l.sock", "--", "dev@box.example"},
         {"-p", "22", "-i", "~/.ssh/id"}},
        {forwarderHost(std::nullopt, " \t\n"), {"-R", "/tmp/r.sock:/l.sock", "--", "dev@box.example"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SSHForwarder::buildArguments(c.host, "/l.sock", "/tmp/r.sock"),
                  concat(fixedOptions, c.forwardTail));
        EXPECT_EQ(SSHForwarder::cleanupArguments(c.host, "/tmp/r.sock"),
                  concat(concat({"-o", "BatchMode=yes", "-o", "ConnectTimeout=5"}, c.cleanupMiddle),
                         {"--", "dev@box.example", "rm", "-f", "'/tmp/r.sock'"}));
    }
    EXPECT_EQ(SSHForwarder::cleanupArguments(forwarderHost(), "/tmp/it's $(x).sock").back(),
              "'/tmp/it'\\''s $(x).sock'");
}

TEST(SSHForwarderArguments, AgentSocketIsSetOnlyWhenNotBlankAndExpandsTheTilde) {
    ScopedVariable saved("SSH_AUTH_SOCK");
    ::setenv("SSH_AUTH_SOCK", "/inherited", 1);
    const auto value = [](const std::vector<std::string>& env) {
        std::vector<std::string> found;
        for (const auto& entry : env)
            if (entry.starts_with("SSH_AUTH_SOCK="))
                found.push_back(entry);
        return found;
    };
    EXPECT_EQ(value(SSHForwarder::buildEnvironment(forwarderHost(std::nullopt, "", "  \n"))),
              std::vector<std::string>{"SSH_AUTH_SOCK=/inherited"});
    EXPECT_EQ(value(SSHForwarder::buildEnvironment(forwarderHost(std::nullopt, "", " /run/agent "))),
              std::vector<std::string>{"SSH_AUTH_SOCK=/run/agent"});
    EXPECT_EQ(value(SSHForwarder::buildEnvironment(forwarderHost(std::nullopt, "", "~/agent.sock"))),
              std::vector<std::string>{"SSH_AUTH_SOCK=" + testHome().string() + "/agent.sock"});
}

class SSHForwarderTest : public ::testing::Test {
protected:
    void SetUp() override {
        forwarder.setOnStatusChange([this](const ForwardStatus& status) { reported.push_back(status); });
    }

    /// Drives the queue until the forward's ssh run was logged and its status left `connecting`.
    bool pumpUntilReported(std::size_t count) {
        return pumpUntil(queue, [&] { return reported.size() >= count; });
    }

    ManualMainQueue queue;
    IoThread io;
    FakeSSH ssh;
    SSHForwarder forwarder{queue, io.context(), ssh.path().string()};
    std::vector<ForwardStatus> reported;
};

TEST_F(SSHForwarderTest, ForwardStillRunningAfterTheSettleTimeIsConnectedAndDisconnectEndsIt) {
    ssh.setMode("stay");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    EXPECT_EQ(reported, std::vector<ForwardStatus>{ForwardStatus::connecting()});
    ASSERT_TRUE(pumpUntil(queue, [&] { return ssh.calls().size() == 2; }));
    queue.advance(349ms);
    EXPECT_EQ(forwarder.status(), ForwardStatus::connecting());
    queue.advance(1ms);
    EXPECT_EQ(forwarder.status(), ForwardStatus::connected());
    const auto calls = ssh.calls();
    EXPECT_EQ(calls[0].front(), "-o") << "the cleanup runs first";
    EXPECT_EQ(calls[1].front(), "-N");

    forwarder.disconnect();
    EXPECT_EQ(reported.back(), ForwardStatus::disconnected());
    // The terminated ssh's exit still arrives, finds the forward disconnected and reports nothing.
    const std::size_t before = reported.size();
    queue.advance(1s);
    pumpUntil(
        queue, [] { return false; }, 300ms);
    EXPECT_EQ(reported.size(), before);
}

TEST_F(SSHForwarderTest, EarlyStandardErrorFailsWithItsTrimmedText) {
    ssh.setMode("stderr:  Permission denied (publickey).  ");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntilReported(2));
    EXPECT_EQ(reported[1], ForwardStatus::failed("Permission denied (publickey)."));
    // A warning does not stop the forward: still running at the check, it is connected.
    queue.advance(350ms);
    EXPECT_EQ(forwarder.status(), ForwardStatus::connected());
    forwarder.disconnect();
}

TEST_F(SSHForwarderTest, ExitBeforeTheSettleCheckFailsWithTheExitTextOnce) {
    ssh.setMode("exit:255");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntilReported(2));
    queue.advance(1s);
    pumpUntil(
        queue, [] { return false; }, 200ms);
    EXPECT_EQ(reported, (std::vector<ForwardStatus>{ForwardStatus::connecting(),
                                                    ForwardStatus::failed("ssh exited (255)")}));
}

TEST_F(SSHForwarderTest, DisconnectDuringTheCleanupLaunchesNothing) {
    ssh.setMode("stay");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    forwarder.disconnect();
    // The cleanup's completion arrives as a posted task, which must not start the forward.
    ASSERT_TRUE(pumpUntil(queue, [&] { return ssh.calls().size() == 1; }));
    pumpUntil(
        queue, [] { return false; }, 500ms);
    EXPECT_EQ(ssh.calls().size(), 1u);
    EXPECT_EQ(reported,
              (std::vector<ForwardStatus>{ForwardStatus::connecting(), ForwardStatus::disconnected()}));
}

TEST_F(SSHForwarderTest, CallbacksOfAReplacedForwardAreIgnored) {
    ssh.setMode("stderr:old failure");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntil(queue, [&] { return ssh.calls().size() == 2; }));
    // The first forward runs and is about to complain; a second connect replaces it before anything arrives.
    ssh.setMode("stay");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntil(queue, [&] { return ssh.calls().size() == 4; }));
    queue.advance(350ms);
    pumpUntil(
        queue, [] { return false; }, 300ms);
    for (const ForwardStatus& status : reported)
        EXPECT_NE(status.kind, Kind::failed) << status.message;
    EXPECT_EQ(forwarder.status(), ForwardStatus::connected());
    forwarder.disconnect();
}

TEST_F(SSHForwarderTest, EmptyTargetFailsWithoutRunningAnythingAndMissingSSHFailsTheLaunch) {
    RemoteHost blank = forwarderHost();
    blank.host = "  ";
    blank.user = " ";
    forwarder.connect(blank, "/l.sock", "/tmp/r.sock");
    EXPECT_EQ(reported, std::vector<ForwardStatus>{ForwardStatus::failed("invalid host")});
    EXPECT_TRUE(ssh.calls().empty());

    SSHForwarder missing(queue, io.context(), "/nonexistent/ssh");
    std::vector<ForwardStatus> seen;
    missing.setOnStatusChange([&](const ForwardStatus& status) { seen.push_back(status); });
    missing.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntil(queue, [&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], ForwardStatus::failed("ssh launch failed"));
}

} // namespace
} // namespace vidav::testing
