#include "RemoteTestSupport.h"
#include "TestSupport.h"

#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Remote/SSHForwarder.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;
using Kind = ForwardStatus::Kind;

RemoteHost forwarderHost(std::optional<std::int64_t> port = std::nullopt, std::string identity = "",
                         std::string authSocket = "") {
    return RemoteHost{
        "h1", "Box", "box.example", "dev", port, std::move(identity), true, std::move(authSocket), ""};
}

const std::vector<std::string> fixedOptions{"-N", "-T",
                                            "-o", "BatchMode=yes",
                                            "-o", "ConnectTimeout=10",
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
        auto cleanup = SSHForwarder::cleanupArguments(c.host, "/tmp/r.sock");
        ASSERT_FALSE(cleanup.empty());
        EXPECT_TRUE(cleanup.back().starts_with("sh -c '"))
            << "one word for any login shell: " << cleanup.back();
        cleanup.pop_back();
        EXPECT_EQ(cleanup, concat(concat({"-o", "BatchMode=yes", "-o", "ConnectTimeout=5"}, c.cleanupMiddle),
                                  {"--", "dev@box.example"}));
    }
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

TEST(SSHForwarderSocketCheck, OnlyASocketOfTheRemoteUserClosedToOthersIsOurs) {
    using Check = SSHForwarder::SocketCheck;
    using CheckKind = Check::Kind;
    struct Case {
        std::string output;
        Check expected;
    };
    const std::vector<Case> cases{
        {"1000\n1000 600 socket\n", {CheckKind::ours, ""}},
        {"501\n501 600 Socket\n", {CheckKind::ours, ""}},
        {"1000\n", {}},
        {"", {}},
        {"ssh: connect to host box port 22: Connection refused\n", {}},
        {"1000\n1000 6x0 socket\n", {}},
        {"1000\n65534 600 socket\n",
         {CheckKind::refused, "The remote socket /tmp/r.sock belongs to another user (uid 65534)"}},
        {"1000\n1000 777 socket\n",
         {CheckKind::refused, "The remote socket /tmp/r.sock can be reached by other users (mode 0777): the "
                              "remote sshd's StreamLocalBindMask must be 0177"}},
        {"0\n65534 755 directory\n",
         {CheckKind::refused, "The remote socket path /tmp/r.sock is taken by a directory"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SSHForwarder::readSocketCheck(c.output, "/tmp/r.sock"), c.expected) << c.output;

    const auto probe = SSHForwarder::probeArguments(forwarderHost(22), "/tmp/it's.sock");
    EXPECT_EQ(std::vector<std::string>(probe.begin(), probe.end() - 1),
              (std::vector<std::string>{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-p", "22", "--",
                                        "dev@box.example"}));
    EXPECT_NE(probe.back().find(R"('/tmp/it'"'"'s.sock')"), std::string::npos) << probe.back();
}

TEST(SSHForwarderSocketCheck, AKnownHostsNoticeIsNoReasonButEveryOtherLineIs) {
    EXPECT_EQ(
        SSHForwarder::failureText("Warning: Permanently added '[127.0.0.1]:2222' (ED25519) to the list "
                                  "of known hosts.\r\n\nError: remote port forwarding failed for listen "
                                  "path /tmp/r.sock\n"),
        "Error: remote port forwarding failed for listen path /tmp/r.sock");
    EXPECT_EQ(SSHForwarder::failureText("Warning: Permanently added 'box' (ED25519) to the list of known "
                                        "hosts.\n"),
              "");
}

class SSHForwarderTest : public ::testing::Test {
protected:
    void SetUp() override {
        forwarder.setOnStatusChange([this](const ForwardStatus& status) { reported.push_back(status); });
        answerSocketCheck("1000 600 socket");
    }

    /// What the fake remote machine answers to the socket check: the user id 1000, then `stat`'s line.
    void answerSocketCheck(const std::string& statLine) const {
        ssh.setCommand("case \"$*\" in *stat*) printf '1000\\n%s\\n' '" + statLine + "' ;; esac\n");
    }

    /// Lets the socket check that is due run once the previous one has answered (the deadline and the next
    /// check are then both waiting); true once its ssh was logged.
    bool nextSocketCheck() {
        const std::size_t before = ssh.calls().size();
        if (!pumpUntil(queue, [&] { return queue.pendingCount() >= 2; }))
            return false;
        queue.advance(500ms);
        return pumpUntil(queue, [&] { return ssh.calls().size() > before; });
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

/// A socket that takes connections at `path`, as a running application's hook server does; closed with it.
struct LiveUnixSocket {
    explicit LiveUnixSocket(const fs::path& path) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd, 8), 0);
    }
    ~LiveUnixSocket() { ::close(fd); }
    LiveUnixSocket(const LiveUnixSocket&) = delete;
    LiveUnixSocket& operator=(const LiveUnixSocket&) = delete;
    int fd;
};

/// A folder for the remote machine's sockets, and a PATH of only what a remote machine without python3 has
/// for the look before the forward.
struct RemoteMachine {
    RemoteMachine() {
        for (const char* tool : {"sh", "awk", "rm"})
            fs::create_symlink(fs::path("/usr/bin") / tool, bare.path() / tool);
    }
    /// A socket path of the remote machine holding a quote, blanks and a backslash, and `more` at its end.
    std::string socketPath(std::string_view more = "") const {
        return (tmp.path() / "it's a \\ vidav-1000").string() + std::string(more) + ".sock";
    }
    TemporaryDirectory tmp{"vidav-remote-tmp"};
    TemporaryDirectory bare{"vidav-bare-path"};
};

class SSHForwarderCleanupTest : public SSHForwarderTest {
protected:
    void SetUp() override {
        SSHForwarderTest::SetUp();
        // The remote commands run here, under /bin/sh: the remote machine is this one, where the listeners
        // run.
        ssh.runRemoteCommandsLocally();
        ssh.setMode("stay");
    }

    /// Connects to `socket` and drives the queue until the look before the forward has decided: the forward
    /// failed, or its ssh was started.
    void connectUntilDecided(const std::string& socket) {
        forwarder.disconnect();
        reported.clear();
        calls = ssh.calls().size();
        forwarder.connect(forwarderHost(), "/l.sock", socket);
        ASSERT_TRUE(pumpUntil(queue, [&] {
            return forwarder.status().kind == Kind::failed || ssh.calls().size() > calls + 1;
        }));
    }
    bool forwardStarted() const {
        const auto runs = ssh.calls();
        return runs.size() == calls + 2 && runs.back().front() == "-N";
    }

    RemoteMachine remote;
    std::size_t calls = 0;
};

TEST_F(SSHForwarderCleanupTest, ASocketThatAnswersAsTheHookServerDoesIsLeftAloneAndNamed) {
    // The application's own hook server on the remote machine, at a path the remote shell must not mangle.
    const std::string socket = remote.socketPath();
    ScopedVariable savedSocket("VIDAV_SOCKET_PATH");
    ::setenv("VIDAV_SOCKET_PATH", socket.c_str(), 1);
    InMemorySettingsBackend settings;
    RecordingAppState app;
    HookServer server(app, queue, io, VidavClock{[this] { return queue.now(); }}, settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {},
                                          .remoteSocketFolder = (remote.tmp.path() / "hosts").string()});
    ASSERT_TRUE(server.start().has_value());
    // Without python3 nothing can be asked: a socket bound at the path (as a forward's sshd binds it) counts
    // as live when Linux's list of bound sockets holds it, whatever the path holds, a backslash and a line
    // end too.
    const RemoteMachine other;
    const std::string boundHere = other.socketPath();
    const std::string withLineEnd = other.socketPath("\nline end");
    const LiveUnixSocket bound(boundHere);
    const LiveUnixSocket boundWithLineEnd(withLineEnd);
    struct Case {
        std::string socket;
        bool python;
    };
    for (const Case& c : {Case{socket, true}, Case{boundHere, false}, Case{withLineEnd, false}}) {
        SCOPED_TRACE((c.python ? "with python3: " : "without python3: ") + c.socket);
        ScopedVariable savedPath("PATH");
        if (!c.python)
            ::setenv("PATH", remote.bare.path().c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(connectUntilDecided(c.socket));
        EXPECT_EQ(reported, (std::vector<ForwardStatus>{ForwardStatus::connecting(),
                                                        ForwardStatus::socketInUse(c.socket)}));
        EXPECT_EQ(ssh.calls().size(), calls + 1) << "no forward was started";
        EXPECT_TRUE(acceptsUnixConnections(c.socket)) << "the listener keeps its socket";
    }
    EXPECT_TRUE(app.events.empty()) << "the question leaves no card";
}

TEST_F(SSHForwarderCleanupTest, AListenerThatTakesTheConnectionAndStaysSilentIsReplacedByTheForward) {
    // What the remote sshd keeps of a forward whose network went away: it accepts, and never answers.
    const std::string socket = remote.socketPath();
    const LiveUnixSocket silent(socket);
    ASSERT_TRUE(acceptsUnixConnections(socket));
    ASSERT_NO_FATAL_FAILURE(connectUntilDecided(socket));
    EXPECT_TRUE(forwardStarted()) << forwarder.status().message;
    EXPECT_EQ(reported, std::vector<ForwardStatus>{ForwardStatus::connecting()});
    EXPECT_FALSE(fs::exists(socket)) << "the forward binds the path afresh";
    forwarder.disconnect();
}

TEST_F(SSHForwarderCleanupTest, AStaleSocketFileOnTheRemoteMachineIsRemovedBeforeTheForward) {
    for (const std::string more : {"", "\nline end"}) {
        for (const bool python : {true, false}) {
            const std::string socket = remote.socketPath(more);
            SCOPED_TRACE((python ? "with python3: " : "without python3: ") + socket);
            {
                const LiveUnixSocket gone(socket); // bound, then closed: the file stays and nothing answers
            }
            ASSERT_TRUE(fs::is_socket(socket));
            ScopedVariable savedPath("PATH");
            if (!python)
                ::setenv("PATH", remote.bare.path().c_str(), 1);
            ASSERT_NO_FATAL_FAILURE(connectUntilDecided(socket));
            EXPECT_TRUE(forwardStarted()) << forwarder.status().message;
            EXPECT_FALSE(fs::exists(socket));
            EXPECT_EQ(forwarder.status(), ForwardStatus::connecting()) << forwarder.status().message;
        }
    }
    forwarder.disconnect();
}

TEST_F(SSHForwarderTest, ForwardIsConnectedOnlyOnceTheRemoteSocketIsSeenAndDisconnectEndsIt) {
    ssh.setMode("stay");
    answerSocketCheck("");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    EXPECT_EQ(reported, std::vector<ForwardStatus>{ForwardStatus::connecting()});
    ASSERT_TRUE(pumpUntil(queue, [&] { return ssh.calls().size() == 2; }));
    queue.advance(349ms);
    EXPECT_EQ(ssh.calls().size(), 2u);
    // A running ssh is no evidence: while the socket is not there the check runs again and again (a check
    // starts only after the previous one answered).
    for (int check = 0; check < 3; ++check)
        ASSERT_TRUE(nextSocketCheck());
    EXPECT_EQ(forwarder.status(), ForwardStatus::connecting());
    answerSocketCheck("1000 600 socket");
    ASSERT_TRUE(nextSocketCheck());
    ASSERT_TRUE(pumpUntil(queue, [&] { return forwarder.status() == ForwardStatus::connected(); }));
    const auto calls = ssh.calls();
    EXPECT_EQ(calls[0].front(), "-o") << "the cleanup runs first";
    EXPECT_EQ(calls[1].front(), "-N");
    EXPECT_EQ(calls[2], SSHForwarder::probeArguments(forwarderHost(), "/tmp/r.sock"));

    forwarder.disconnect();
    EXPECT_EQ(reported.back(), ForwardStatus::disconnected());
    // The terminated ssh's exit still arrives, finds the forward disconnected and reports nothing.
    const std::size_t before = reported.size();
    queue.advance(1s);
    pumpUntil(
        queue, [] { return false; }, 300ms);
    EXPECT_EQ(reported.size(), before);
}

TEST_F(SSHForwarderTest, StandardErrorIsNoFailureWhileSSHRunsButNamesTheFailureWhenItExits) {
    ssh.setMode("stderr:Warning: Permanently added '[box]:22' (ED25519) to the list of known hosts.");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntil(queue, [&] { return ssh.calls().size() == 2; }));
    queue.advance(350ms);
    ASSERT_TRUE(pumpUntil(queue, [&] { return forwarder.status() == ForwardStatus::connected(); }));
    EXPECT_EQ(reported,
              (std::vector<ForwardStatus>{ForwardStatus::connecting(), ForwardStatus::connected()}));
    forwarder.disconnect();

    // The name on the remote machine is taken: ssh says so and exits, and its words are the reason.
    ssh.setMode("fail:  Error: remote port forwarding failed for listen path /tmp/r.sock  ");
    reported.clear();
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntil(queue, [&] { return forwarder.status().kind == Kind::failed; }));
    EXPECT_EQ(forwarder.status(),
              ForwardStatus::failed("Error: remote port forwarding failed for listen path /tmp/r.sock"));
}

TEST_F(SSHForwarderTest, ASocketOfAnotherUserFailsTheForwardWithTheReasonAndEndsSSH) {
    ssh.setMode("stay");
    answerSocketCheck("65534 600 socket");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntil(queue, [&] { return ssh.calls().size() == 2; }));
    queue.advance(350ms);
    ASSERT_TRUE(pumpUntil(queue, [&] { return forwarder.status().kind == Kind::failed; }));
    queue.advance(1s);
    pumpUntil(
        queue, [] { return false; }, 300ms);
    EXPECT_EQ(reported,
              (std::vector<ForwardStatus>{
                  ForwardStatus::connecting(),
                  ForwardStatus::failed("The remote socket /tmp/r.sock belongs to another user (uid "
                                        "65534)")}))
        << "the ended ssh's exit does not replace the reason";
}

TEST_F(SSHForwarderTest, AForwardWhoseSocketNeverAppearsFailsAtTheDeadline) {
    ssh.setMode("stay");
    answerSocketCheck("");
    forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
    ASSERT_TRUE(pumpUntil(queue, [&] { return ssh.calls().size() == 2; }));
    for (int step = 0; step < 40 && forwarder.status().kind == Kind::connecting; ++step) {
        queue.advance(500ms);
        pumpUntil(
            queue, [] { return false; }, 20ms);
    }
    EXPECT_EQ(forwarder.status(),
              ForwardStatus::failed("The remote socket /tmp/r.sock did not appear within 20 s"));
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

TEST_F(SSHForwarderTest, AnSSHEndedByASignalIsNamedSoAndNotGivenAnExitStatus) {
    for (const auto& [signal, text] : {std::pair{"KILL", "ssh was ended by signal 9 (Killed)"},
                                       std::pair{"TERM", "ssh was ended by signal 15 (Terminated)"}}) {
        SCOPED_TRACE(signal);
        ssh.setMode(std::string("signal:") + signal);
        forwarder.connect(forwarderHost(), "/l.sock", "/tmp/r.sock");
        ASSERT_TRUE(pumpUntil(queue, [&] { return forwarder.status().kind == Kind::failed; }));
        EXPECT_EQ(forwarder.status(), ForwardStatus::failed(text));
    }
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
    ASSERT_TRUE(pumpUntil(queue, [&] { return forwarder.status() == ForwardStatus::connected(); }));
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
