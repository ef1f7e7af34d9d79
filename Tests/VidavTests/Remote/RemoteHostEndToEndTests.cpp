// A real sshd on loopback stands in for the remote machine: the forward, the remote install and a hook run
// there reach the real hook server and the real application state.
#include "../AppState/AppStateTestSupport.h"
#include "../HookServer/HookServerHarness.h"
#include "RemoteTestSupport.h"
#include "TestSupport.h"

#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Remote/RemoteManager.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "Vidav/Shell/RemoteHostsService.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/WatchedChild.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// A TCP listener on loopback that takes connections and never says a word, as a host stuck before its
/// ssh banner.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        for (const int client : clients_)
            ::close(client);
        ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    /// Waits up to `limit` for a client and keeps it open; whether one came.
    bool accept(std::chrono::milliseconds limit) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0)
            return false;
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return false;
        clients_.push_back(client);
        return true;
    }
    RemoteHost host() const {
        return RemoteHost{"h1", "Silent", "127.0.0.1", "dev", port_, "", true, "", ""};
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

/// Every host's forward ends on the local hook socket: for the tests whose forward never carries a hook.
RemoteHostSockets localHookSocket() {
    return {[](const RemoteHost&) { return std::expected<std::string, std::string>(SocketPath::path()); },
            [](const std::string&) {}};
}

TEST(RemoteHostSilentListener, AHostThatNeverSpeaksFailsWithinTheDeadlineAndIsRetried) {
    if (!fs::exists("/usr/bin/ssh"))
        GTEST_SKIP() << "needs openssh-client";
    SilentListener silent;
    ManualMainQueue queue;
    IoThread io;
    InMemorySettingsBackend settings;
    ThreadedRemoteInstaller installer(queue, settings);
    TemporaryDirectory sockets{"vidav-remote-sock"};
    RemoteManager manager({queue, settings,
                           [&] { return std::make_unique<SSHForwarder>(queue, io.context()); }, installer,
                           localHookSocket(), (sockets.path() / "remote.sock").string()});
    ASSERT_TRUE(manager.addHost(silent.host()));
    manager.connect("h1");
    queue.runPending();
    ASSERT_TRUE(silent.accept(20s)) << "the cleanup's ssh reaches the listener";
    // The forward's own ssh would give up after its connect time-out; the deadline does not wait for it.
    for (int step = 0; step < 50 && manager.connectionStatus("h1").kind == ForwardStatus::Kind::connecting;
         ++step) {
        queue.advance(500ms);
        pumpUntil(
            queue, [] { return false; }, 5ms);
    }
    EXPECT_EQ(manager.connectionStatus("h1").kind, ForwardStatus::Kind::failed);
    EXPECT_EQ(manager.lastMessage("h1"), "Reconnecting in 5s (attempt 1/10)");
    manager.shutdown();
}

TEST(RemoteHostSilentListener, QuitDuringAnInstallOnAHostThatNeverAnswersEndsAtOnce) {
    if (!fs::exists("/usr/bin/ssh"))
        GTEST_SKIP() << "needs openssh-client";
    SilentListener silent;
    ManualMainQueue queue;
    bool answered = false;
    std::chrono::steady_clock::duration stopping{};
    {
        InMemorySettingsBackend settings;
        ThreadedRemoteInstaller installer(queue, settings);
        installer.installAll(silent.host(), "/tmp/vidav-1000.sock",
                             [&](const RemoteInstallResult&) { answered = true; });
        ASSERT_TRUE(silent.accept(20s)) << "the install's ssh is under way";
        const auto started = std::chrono::steady_clock::now();
        installer.stop();
        stopping = std::chrono::steady_clock::now() - started;
    }
    EXPECT_LT(stopping, 2s);
    queue.runPending();
    EXPECT_FALSE(answered) << "a stopped install reports nothing to a shell that is going away";
}

/// A hook run on the remote host: its result, read once `done` is set.
struct HookRun {
    RemoteCommandResult result;
    std::atomic<bool> done{false};
};

class RemoteHostEndToEndTest : public ::testing::Test, protected AppStateFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || !fs::exists("/usr/sbin/sshd"))
            GTEST_SKIP() << "needs root and openssh-server";
        ASSERT_TRUE(sshd.up()) << sshd.log();
        // The remote side must work in the temporary home, never in the real user's.
        const auto homes = RemoteInstaller::runSSH(
            sshd.ssh().string(), sshd.host(),
            "echo \"$HOME\"; python3 -c 'import pathlib; print(pathlib.Path.home())'", 30);
        const std::string expected = sshd.remoteHome().string() + "\n";
        ASSERT_EQ(homes.standardOutput, expected + expected) << homes.standardError << sshd.log();
        fs::create_directories(sshd.remoteHome() / ".claude");
    }

    /// Runs `command` through the remote login shell with `payload` on its input, on a thread of its own, as
    /// an agent on the remote machine would run its hook.
    std::jthread runRemoteHook(const std::string& command, const std::string& payload, HookRun& out) {
        const std::string line = "printf '%s' " + shellQuoted(payload) + " | " + command;
        return std::jthread([this, line, &out] {
            out.result = RemoteInstaller::runSSH(sshd.ssh().string(), sshd.host(),
                                                 "\"${SHELL:-/bin/bash}\" -lc " + shellQuoted(line), 60);
            out.done = true;
        });
    }
    /// Pumps the queue until `run` has ended or `limit` has passed; whether it ended.
    bool finishes(const HookRun& run, std::chrono::milliseconds limit) {
        return pumpUntil(
            queue, [&] { return run.done.load(); }, limit);
    }

    /// The manager as the application makes it, over `server`'s sshd, its forwards ending on `ends`.
    std::unique_ptr<RemoteManager> makeManager(ThreadedRemoteInstaller& installer, LoopbackSSHD& server,
                                               RemoteHostSockets ends = localHookSocket()) {
        auto made = std::make_unique<RemoteManager>(RemoteManager::Collaborators{
            queue, settings,
            [this, &server] {
                return std::make_unique<SSHForwarder>(queue, io.context(), server.ssh().string());
            },
            installer, std::move(ends), remoteSocket});
        made->onDisconnect = [this](const std::string& id) { state->removeRemoteSessions(id); };
        managerForFilters = made.get();
        return made;
    }

    /// The hook server as the application runs it, with the hosts' sockets in `hostSockets`.
    std::unique_ptr<HookServer> startServer() {
        auto server =
            std::make_unique<HookServer>(host, queue, io, clock.clock(), settings,
                                         HookServer::Options{.log = [](Logger::Level, std::string_view) {},
                                                             .remoteSocketFolder = hostSockets.string()});
        EXPECT_TRUE(server->start().has_value());
        return server;
    }

    /// Connects "h1" and waits until its forward is up.
    void bringUp(RemoteManager& manager) {
        manager.connect("h1");
        // The socket check runs on the queue's clock: let it pass once the forward is really up.
        ASSERT_TRUE(pumpUntil(queue, [&] { return acceptsUnixConnections(remoteSocket); })) << sshd.log();
        queue.advance(350ms);
        ASSERT_TRUE(pumpUntil(queue, [&] {
            return manager.connectionStatus("h1") == ForwardStatus::connected();
        })) << manager.lastMessage("h1").value_or("");
    }

    IoThread io;
    LoopbackSSHD sshd{io};
    TemporaryDirectory sockets{"vidav-remote-sock"};
    const std::string remoteSocket = (sockets.path() / "remote.sock").string();
    const fs::path hostSockets = sockets.path() / "hosts";
    RemoteManager* managerForFilters = nullptr;
    AppStateHookServerHost host{*state, [this] {
                                    return managerForFilters
                                               ? RemoteHostsService::filters(managerForFilters->hosts())
                                               : std::vector<RemoteHostFilter>{};
                                }};
};

TEST_F(RemoteHostEndToEndTest, AHookOnTheRemoteHostBecomesARemoteCardAndItsPermissionIsAnsweredThere) {
    const auto server = startServer();
    ThreadedRemoteInstaller installer(queue, settings, sshd.ssh().string());
    const auto manager = makeManager(installer, sshd, RemoteHostsService::hostSockets(*server));

    // A socket left behind by an earlier forward is cleaned away.
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", remoteSocket.c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    ASSERT_FALSE(acceptsUnixConnections(remoteSocket));

    ASSERT_TRUE(manager->addHost(sshd.host()));
    ASSERT_NO_FATAL_FAILURE(bringUp(*manager));
    struct stat info {};
    ASSERT_EQ(::stat(remoteSocket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "no other user may reach the forward";

    ASSERT_TRUE(pumpUntil(queue, [&] {
        return manager->lastMessage("h1") && !manager->installRunning("h1") &&
               manager->lastMessage("h1")->starts_with("Claude");
    })) << manager->lastMessage("h1").value_or("");
    EXPECT_TRUE(manager->lastMessage("h1")->starts_with("Claude ok")) << *manager->lastMessage("h1");
    const auto settingsFile = parseJSON(readFile(sshd.remoteHome() / ".claude/settings.json"));
    ASSERT_TRUE(settingsFile);
    const std::string command = (*settingsFile)["hooks"]["PermissionRequest"][0]["hooks"][0]["command"];
    EXPECT_NE(command.find(remoteSocket), std::string::npos);

    HookRun answered;
    {
        auto hook =
            runRemoteHook(command,
                          R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/work/p",)"
                          R"("tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})",
                          answered);
        ASSERT_TRUE(pumpUntil(queue, [&] { return state->permissions().size() == 1; })) << sshd.log();
        EXPECT_TRUE(state->cards().contains("remote:h1:s1"));
        state->approvePermission(false, state->permissions()[0].promptId());
        // The hook's ssh returns once the answer went back through the forward.
        ASSERT_TRUE(finishes(answered, 60s));
    }
    EXPECT_EQ(answered.result.exitCode, 0) << answered.result.standardError;
    EXPECT_NE(answered.result.standardOutput.find(R"("behavior":"allow")"), std::string::npos)
        << answered.result.standardOutput;

    // The server side goes away: the host fails, its card goes and a reconnect is scheduled.
    sshd.dropConnections();
    ASSERT_TRUE(pumpUntil(
        queue, [&] { return manager->connectionStatus("h1").kind == ForwardStatus::Kind::failed; }));
    EXPECT_FALSE(state->cards().contains("remote:h1:s1"));
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return manager->lastMessage("h1") == "Reconnecting in 5s (attempt 1/10)";
    })) << manager->lastMessage("h1").value_or("");

    manager->shutdown();
}

/// The ssh processes of this test that hold a forward of `remoteSocket`.
std::vector<pid_t> forwardProcesses(const std::string& remoteSocket) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        std::ifstream file(entry.path() / "cmdline");
        std::vector<std::string> arguments;
        for (std::string argument; std::getline(file, argument, '\0');)
            arguments.push_back(argument);
        if (std::ranges::find(arguments, "-N") != arguments.end() &&
            std::ranges::any_of(arguments, [&](const std::string& argument) {
                return argument.starts_with(remoteSocket + ":");
            }))
            found.push_back(std::stoi(name));
    }
    return found;
}

/// The inode of the file at `path`; 0 when there is none.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

/// Waits until the forward has taken `socket` from the listener `stale` and "h1" is connected again.
void expectForwardedPast(ManualMainQueue& queue, RemoteManager& manager, LoopbackSSHD& sshd,
                         const std::string& socket, ino_t stale) {
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return manager.connectionStatus("h1").kind == ForwardStatus::Kind::failed ||
               (inodeOf(socket) != stale && acceptsUnixConnections(socket));
    })) << sshd.log();
    ASSERT_NE(manager.connectionStatus("h1").kind, ForwardStatus::Kind::failed)
        << manager.connectionStatus("h1").message;
    queue.advance(350ms);
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return manager.connectionStatus("h1") == ForwardStatus::connected();
    })) << manager.lastMessage("h1").value_or("");
}

TEST_F(RemoteHostEndToEndTest, AForwardWhoseNetworkWentAwayIsReplacedWhileTheRemoteSSHDStillListensForIt) {
    const auto server = startServer();
    ThreadedRemoteInstaller installer(queue, settings, sshd.ssh().string());
    const auto manager = makeManager(installer, sshd, RemoteHostsService::hostSockets(*server));
    ASSERT_TRUE(manager->addHost(sshd.host()));
    ASSERT_NO_FATAL_FAILURE(bringUp(*manager));
    ASSERT_TRUE(pumpUntil(queue, [&] { return !manager->installRunning("h1"); }));
    const std::vector<pid_t> first = forwardProcesses(remoteSocket);
    ASSERT_EQ(first.size(), 1u);

    // The laptop sleeps: its ssh says nothing more, and the remote sshd, which believes the connection alive,
    // keeps the forward's listener. It takes connections there and never answers them.
    ASSERT_EQ(::kill(first[0], SIGSTOP), 0);
    const struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGKILL); }
    } resume{first[0]};
    const ino_t staleListener = inodeOf(remoteSocket);
    ASSERT_TRUE(acceptsUnixConnections(remoteSocket));

    // The next connect takes the path from that listener, and the host is forwarded again.
    manager->connect("h1");
    expectForwardedPast(queue, *manager, sshd, remoteSocket, staleListener);
    if (HasFatalFailure())
        return;

    // A hook over there reaches this machine through the new forward.
    const std::string client =
        "python3 -c 'import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.settimeout(30)\n"
        "s.connect(sys.argv[1])\ns.sendall(sys.argv[2].encode())\ns.shutdown(socket.SHUT_WR)\n"
        "print(s.recv(65536).decode())' " +
        shellQuoted(remoteSocket) + " " +
        shellQuoted(R"({"hook_event_name":"SessionStart","session_id":"back","cwd":"/work/p"})");
    RemoteCommandResult sent;
    std::atomic<bool> done{false};
    std::jthread sender([&] {
        sent = RemoteInstaller::runSSH(sshd.ssh().string(), sshd.host(), client, 60);
        done = true;
    });
    ASSERT_TRUE(pumpUntil(queue, [&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(sent.standardOutput, "{}\n") << sent.standardError;
    ASSERT_TRUE(pumpUntil(queue, [&] { return state->cards().contains("remote:h1:back"); })) << sshd.log();
    manager->shutdown();
}

/// A TCP relay on loopback to `target`, run by python3. On SIGUSR1 the network goes away for the connections
/// it holds then: it carries nothing more on them and never closes them, so the far end believes each alive
/// however its near end ends. Connections made later pass as before.
class CuttableRelay {
public:
    CuttableRelay(IoThread& io, int target) : port_(freeLoopbackPort()) {
        writeFile(folder_.path() / "relay.py", R"(import os, socket, sys, threading, signal
port, target, mark = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
live, lock = [], threading.Lock()
def cut(*_):
    with lock:
        for link in live:
            link["cut"] = True
    open(mark, "w").close()
signal.signal(signal.SIGUSR1, cut)
def carry(link, source, sink):
    while True:
        try:
            data = source.recv(65536)
        except OSError:
            data = b""
        if link["cut"]:
            if not data:
                return
            continue
        if not data:
            try:
                sink.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            return
        try:
            sink.sendall(data)
        except OSError:
            return
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(16)
while True:
    near, _ = listener.accept()
    far = socket.create_connection(("127.0.0.1", target))
    link = {"cut": False, "ends": (near, far)}
    with lock:
        live.append(link)
    threading.Thread(target=carry, args=(link, near, far), daemon=True).start()
    threading.Thread(target=carry, args=(link, far, near), daemon=True).start()
)");
        child_ = WatchedChild::start(io.context(),
                                     {"/usr/bin/python3",
                                      {(folder_.path() / "relay.py").string(), std::to_string(port_),
                                       std::to_string(target), mark().string()},
                                      environmentWith("", std::nullopt)},
                                     nullptr, [](ChildEnd) {});
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (child_ && child_->running() && !acceptsConnections(port_) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    }
    ~CuttableRelay() {
        if (child_)
            ::kill(child_->pid(), SIGKILL);
    }
    CuttableRelay(const CuttableRelay&) = delete;
    CuttableRelay& operator=(const CuttableRelay&) = delete;

    int port() const { return port_; }
    bool up() const { return child_ && child_->running() && acceptsConnections(port_); }
    /// Cuts the connections it holds; true once the relay has done so.
    bool cut() const {
        ::kill(child_->pid(), SIGUSR1);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(mark()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return fs::exists(mark());
    }

private:
    fs::path mark() const { return folder_.path() / "cut"; }
    TemporaryDirectory folder_{"vidav-relay"};
    int port_;
    std::shared_ptr<WatchedChild> child_;
};

TEST_F(RemoteHostEndToEndTest, AHostWhoseConnectionWasCutIsForwardedAgainOnTheNextAttempt) {
    CuttableRelay relay(io, *sshd.host().port);
    ASSERT_TRUE(relay.up());
    // The host is reached through the relay; its key is still the loopback sshd's.
    const TemporaryDirectory wrapperFolder{"vidav-relay-ssh"};
    const fs::path wrapper = wrapperFolder.path() / "ssh";
    writeFile(wrapper, "#!/bin/sh\nexec '" + sshd.ssh().string() +
                           "' -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    RemoteHost viaRelay = sshd.host();
    viaRelay.port = relay.port();

    const auto server = startServer();
    ThreadedRemoteInstaller installer(queue, settings, wrapper.string());
    auto manager = std::make_unique<RemoteManager>(RemoteManager::Collaborators{
        queue, settings,
        [&] { return std::make_unique<SSHForwarder>(queue, io.context(), wrapper.string()); }, installer,
        RemoteHostsService::hostSockets(*server), remoteSocket});
    manager->onDisconnect = [this](const std::string& id) { state->removeRemoteSessions(id); };
    managerForFilters = manager.get();
    ASSERT_TRUE(manager->addHost(viaRelay));
    ASSERT_NO_FATAL_FAILURE(bringUp(*manager));
    ASSERT_TRUE(pumpUntil(queue, [&] { return !manager->installRunning("h1"); }));
    const std::vector<pid_t> first = forwardProcesses(remoteSocket);
    ASSERT_EQ(first.size(), 1u);

    // The network goes away and the laptop's ssh ends; the remote sshd never hears of it and keeps the
    // forward's listener, which takes connections and never answers.
    ASSERT_TRUE(relay.cut());
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return manager->lastMessage("h1") == "Reconnecting in 5s (attempt 1/10)";
    })) << manager->lastMessage("h1").value_or("");
    const ino_t staleListener = inodeOf(remoteSocket);
    ASSERT_TRUE(acceptsUnixConnections(remoteSocket)) << "the remote sshd still listens for the old forward";

    // The reconnect takes the path from that listener.
    queue.advance(5s);
    expectForwardedPast(queue, *manager, sshd, remoteSocket, staleListener);
    if (HasFatalFailure())
        return;
    manager->shutdown();
}

TEST_F(RemoteHostEndToEndTest, APermissionSentWhileTheNetworkIsFrozenEndsSoonAndALivePanelsIsAnswered) {
    CuttableRelay relay(io, *sshd.host().port);
    ASSERT_TRUE(relay.up());
    const TemporaryDirectory wrapperFolder{"vidav-relay-ssh"};
    const fs::path wrapper = wrapperFolder.path() / "ssh";
    writeFile(wrapper, "#!/bin/sh\nexec '" + sshd.ssh().string() +
                           "' -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    RemoteHost viaRelay = sshd.host();
    viaRelay.port = relay.port();

    const auto server = startServer();
    ThreadedRemoteInstaller installer(queue, settings, wrapper.string());
    auto manager = std::make_unique<RemoteManager>(RemoteManager::Collaborators{
        queue, settings,
        [&] { return std::make_unique<SSHForwarder>(queue, io.context(), wrapper.string()); }, installer,
        RemoteHostsService::hostSockets(*server), remoteSocket});
    manager->onDisconnect = [this](const std::string& id) { state->removeRemoteSessions(id); };
    managerForFilters = manager.get();
    ASSERT_TRUE(manager->addHost(viaRelay));
    ASSERT_NO_FATAL_FAILURE(bringUp(*manager));
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return manager->lastMessage("h1") && !manager->installRunning("h1") &&
               manager->lastMessage("h1")->starts_with("Claude");
    })) << manager->lastMessage("h1").value_or("");
    const auto settingsFile = parseJSON(readFile(sshd.remoteHome() / ".claude/settings.json"));
    ASSERT_TRUE(settingsFile);
    const std::string command = (*settingsFile)["hooks"]["PermissionRequest"][0]["hooks"][0]["command"];
    const auto permission = [](const std::string& session) {
        return R"({"hook_event_name":"PermissionRequest","session_id":")" + session +
               R"(","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})";
    };
    // The network freezes under the forward: no byte passes and nothing closes. The remote sshd still
    // listens for the forward and takes the hook's connection there.
    const std::vector<pid_t> first = forwardProcesses(remoteSocket);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(relay.cut());
    ASSERT_TRUE(acceptsUnixConnections(remoteSocket));
    // The agent's hook reaches the host over a connection of its own, which the relay does not carry.
    HookRun unheard;
    const auto sentAt = std::chrono::steady_clock::now();
    {
        auto hook = runRemoteHook(command, permission("unheard"), unheard);
        ASSERT_TRUE(finishes(unheard, 60s)) << "the hook waited for a panel that is not there";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - sentAt, 15s);
    EXPECT_EQ(unheard.result.exitCode, 0) << unheard.result.standardError;
    EXPECT_EQ(unheard.result.standardOutput, "") << "nothing printed: the agent asks in its own terminal";
    EXPECT_TRUE(state->permissions().empty());

    // The laptop's ssh gives up on the frozen connection; the next attempt forwards the host again.
    const ino_t staleListener = inodeOf(remoteSocket);
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return manager->lastMessage("h1") == "Reconnecting in 5s (attempt 1/10)";
    })) << manager->lastMessage("h1").value_or("");
    queue.advance(5s);
    expectForwardedPast(queue, *manager, sshd, remoteSocket, staleListener);
    if (HasFatalFailure())
        return;

    // With a live panel the hook waits for the user, well past its look for a listener, and prints the
    // answer.
    HookRun answered;
    {
        auto hook = runRemoteHook(command, permission("heard"), answered);
        ASSERT_TRUE(pumpUntil(queue, [&] { return state->permissions().size() == 1; })) << sshd.log();
        EXPECT_FALSE(finishes(answered, 5s)) << answered.result.standardOutput;
        state->approvePermission(false, state->permissions()[0].promptId());
        ASSERT_TRUE(finishes(answered, 60s));
    }
    EXPECT_EQ(answered.result.exitCode, 0) << answered.result.standardError;
    EXPECT_NE(answered.result.standardOutput.find(R"("behavior":"allow")"), std::string::npos)
        << answered.result.standardOutput;
    manager->shutdown();
}

TEST_F(RemoteHostEndToEndTest, WhatComesThroughAHostsForwardIsThatHostsWhateverThePayloadClaims) {
    const auto server = startServer();
    ThreadedRemoteInstaller installer(queue, settings, sshd.ssh().string());
    const auto manager = makeManager(installer, sshd, RemoteHostsService::hostSockets(*server));
    ASSERT_TRUE(manager->addHost(sshd.host()));
    ASSERT_TRUE(
        manager->addHost(RemoteHost{"h2", "Other", "other.example", "dev", std::nullopt, "", false, "", ""}));
    ASSERT_NO_FATAL_FAILURE(bringUp(*manager));

    // The forward's local end is the host's own socket, closed to everyone else, not the agents' one.
    std::vector<fs::path> ends;
    for (const auto& entry : fs::directory_iterator(hostSockets))
        ends.push_back(entry.path());
    ASSERT_EQ(ends.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(hostSockets.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(ends[0].c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Any process of the user's over there may speak to the remote socket without the remote hook: its
    // payload leaves the host out, or names another host, and points at a file of this machine.
    const fs::path localFile = sockets.path() / "local-transcript.jsonl";
    std::ofstream(localFile) << R"({"type":"user","message":{"role":"user","content":"local secret"}})"
                             << "\n";
    // Sent from a thread of its own: the answer comes once the main queue, pumped here, has taken the event.
    const auto send = [&](const std::string& payload) {
        const std::string client =
            "python3 -c 'import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
            "s.sendall(sys.argv[2].encode())\ns.shutdown(socket.SHUT_WR)\nprint(s.recv(65536).decode())' " +
            shellQuoted(remoteSocket) + " " + shellQuoted(payload);
        RemoteCommandResult result;
        std::atomic<bool> done{false};
        std::jthread sender([&] {
            result = RemoteInstaller::runSSH(sshd.ssh().string(), sshd.host(), client, 30);
            done = true;
        });
        pumpUntil(queue, [&] { return done.load(); });
        sender.join();
        return result;
    };
    const std::string transcript = R"(,"transcript_path":")" + localFile.string() + R"("})";
    for (const std::string& payload :
         {R"({"hook_event_name":"SessionStart","session_id":"bare","cwd":"/work/p")" + transcript,
          R"({"hook_event_name":"SessionStart","session_id":"claimed","cwd":"/work/p",)"
          R"("_remote_host_id":"h2","_remote_host_name":"Other")" +
              transcript}) {
        const auto sent = send(payload);
        ASSERT_EQ(sent.exitCode, 0) << sent.standardError;
        EXPECT_EQ(sent.standardOutput, "{}\n");
    }
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return state->cards().contains("remote:h1:bare") && state->cards().contains("remote:h1:claimed");
    })) << sshd.log();
    EXPECT_FALSE(state->cards().contains("bare"));
    EXPECT_FALSE(state->cards().contains("remote:h2:claimed"));
    for (const char* key : {"remote:h1:bare", "remote:h1:claimed"}) {
        const SessionSnapshot& card = state->cards().at(key);
        EXPECT_EQ(card.remoteHostId, "h1") << key;
        EXPECT_EQ(card.remoteHostName, "Loopback") << key;
        EXPECT_EQ(card.transcriptPath, std::nullopt)
            << key << ": a remote card follows no file of this machine";
    }

    manager->disconnect("h1");
    EXPECT_TRUE(fs::is_empty(hostSockets)) << "the host's socket goes with its forward";
    manager->shutdown();
}

TEST_F(RemoteHostEndToEndTest, ASocketNameTakenByAnotherUserFailsTheHostWithTheReason) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs the user nobody and setpriv to play a second local user";
    // A shared folder like /tmp, where the second user takes the name first; this user cannot remove it.
    fs::permissions(sockets.path(), fs::perms::all | fs::perms::sticky_bit);
    const auto squatted = runCaptured(
        {"/usr/bin/setpriv",
         {"--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
          "--clear-groups", "/bin/mkdir", "-m", "0755", remoteSocket},
         environmentWith("", std::nullopt)},
        10);
    if (squatted.status != 0)
        GTEST_SKIP() << "the second user cannot write " << sockets.path() << ": " << squatted.standardError;

    ThreadedRemoteInstaller installer(queue, settings, sshd.ssh().string());
    auto manager = makeManager(installer, sshd);
    ASSERT_TRUE(manager->addHost(sshd.host()));
    manager->connect("h1");
    // The queue's clock stands still: no socket check runs and no deadline passes, so the failure is the
    // forward's own.
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return manager->connectionStatus("h1").kind == ForwardStatus::Kind::failed;
    })) << sshd.log();
    const std::string reason = manager->connectionStatus("h1").message;
    EXPECT_NE(reason.find("forwarding failed for listen path " + remoteSocket), std::string::npos) << reason;
    EXPECT_TRUE(manager->lastMessage("h1")->starts_with("Reconnecting in")) << *manager->lastMessage("h1");
    EXPECT_FALSE(fs::exists(sshd.remoteHome() / ".vidav")) << "nothing is installed";
    manager->shutdown();
}

TEST_F(RemoteHostEndToEndTest, ARemoteSocketOtherUsersCanReachIsReportedAndNotUsed) {
    LoopbackSSHD open(io, "StreamLocalBindMask 0000\n");
    ASSERT_TRUE(open.up()) << open.log();
    ThreadedRemoteInstaller installer(queue, settings, open.ssh().string());
    auto manager = makeManager(installer, open);
    ASSERT_TRUE(manager->addHost(open.host()));
    manager->connect("h1");
    ASSERT_TRUE(pumpUntil(queue, [&] { return acceptsUnixConnections(remoteSocket); })) << open.log();
    struct stat info {};
    ASSERT_EQ(::stat(remoteSocket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u) << "the client's StreamLocalBindMask does not govern this socket";
    queue.advance(350ms);
    ASSERT_TRUE(pumpUntil(
        queue, [&] { return manager->connectionStatus("h1").kind == ForwardStatus::Kind::failed; }));
    EXPECT_NE(manager->connectionStatus("h1").message.find("can be reached by other users (mode 0777)"),
              std::string::npos)
        << manager->connectionStatus("h1").message;
    EXPECT_FALSE(fs::exists(open.remoteHome() / ".vidav")) << "nothing is installed";
    manager->shutdown();
}

} // namespace
} // namespace vidav::testing
