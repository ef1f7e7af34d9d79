#include "DescriptorExhaustion.h"
#include "HookServerHarness.h"
#include "SystemCallLog.h"
#include "TestSupport.h"

#include "Vidav/HookServer/HookRequestRules.h"
#include "Vidav/HookServer/HookServer.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Status/StatusReplies.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::BridgeChild;
using testing::RawClient;
using testing::RecordingAppState;

constexpr std::string_view stopEvent = R"({"hook_event_name":"Stop","session_id":"s1","cwd":"/work/p"})";
constexpr std::string_view permissionEvent =
    R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})";

class HookServerTest : public ::testing::Test {
protected:
    void TearDown() override { server.reset(); }

    void startServer(HookServer::Options options = {}) {
        if (options.remoteSocketFolder.empty())
            options.remoteSocketFolder = remoteFolder();
        options.log = [this](Logger::Level, std::string_view line) {
            std::lock_guard lock(logMutex);
            logLines.emplace_back(line);
        };
        server = std::make_unique<HookServer>(app, queue, io, VidavClock{[this] { return queue.now(); }},
                                              *settings, std::move(options));
        started = server->start();
    }

    std::vector<std::string> log() {
        std::lock_guard lock(logMutex);
        return logLines;
    }
    std::size_t logCount(std::string_view text) {
        const auto lines = log();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    bool pump(const std::function<bool()>& done) { return testing::pumpUntil(queue, done); }

    /// Waits for `done` without running the main queue, as long as a main thread busy elsewhere would.
    static bool waitWithoutTheMainThread(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    /// Waits, without running the main queue, until `count` requests wait for the main thread.
    bool waitUntilHandedOver(std::size_t count) {
        return waitWithoutTheMainThread([&] { return server->waitingRequestCount() >= count; }) &&
               server->waitingRequestCount() == count;
    }

    /// Sends `bytes` and half-closes, as the bridge does; the client stays open for its answer.
    static std::unique_ptr<RawClient> sendRequest(std::string_view bytes) {
        auto client = std::make_unique<RawClient>(SocketPath::path());
        EXPECT_TRUE(client->connected());
        client->write(bytes);
        client->halfClose();
        return client;
    }

    /// A server that answers plain events as they arrive, as the application runs it.
    void startAnsweringOnReceipt() {
        HookServer::Options options;
        options.answerEventsOnReceipt = true;
        startServer(std::move(options));
    }

    /// Where the remote hosts' sockets go: in the test's own home.
    static std::string remoteFolder() { return std::string(std::getenv("HOME")) + "/remote-sockets"; }

    /// Sends `bytes` to `path`, half-closes and returns the reply read to the server's close.
    std::optional<std::string> roundTrip(std::string_view bytes,
                                         const std::string& path = SocketPath::path()) {
        RawClient client(path);
        EXPECT_TRUE(client.connected());
        client.write(bytes);
        client.halfClose();
        if (!pump([&] { return client.readable(); }))
            return std::nullopt;
        return client.readToEnd();
    }

    /// Runs the real bridge for a Claude Code hook and waits for it to end.
    std::string runBridge(std::string_view payload) {
        BridgeChild bridge({"--source", "claude"}, std::string(payload));
        EXPECT_TRUE(pump([&] { return bridge.exited(); }));
        return bridge.standardOutput();
    }

    std::shared_ptr<InMemorySettingsBackend> settings = std::make_shared<InMemorySettingsBackend>();
    ManualMainQueue queue;
    IoThread io;
    RecordingAppState app;
    std::unique_ptr<HookServer> server;
    /// What the last start answered: the application tells the user from it.
    std::expected<void, HookListenFailure> started;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

// --- The socket file

TEST_F(HookServerTest, ListensOnAnOwnerOnlySocketAndSaysWhere) {
    startServer();
    const std::string path = SocketPath::path();
    struct stat file {};
    ASSERT_EQ(::lstat(path.c_str(), &file), 0);
    EXPECT_TRUE(S_ISSOCK(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0700u);
    EXPECT_EQ(logCount("HookServer listening on " + path), 1u);
    EXPECT_TRUE(started.has_value());
    EXPECT_EQ(roundTrip(stopEvent), "{}");
}

TEST_F(HookServerTest, ReplacesAStaleSocketOfOurs) {
    const std::string path = SocketPath::path();
    {
        // A socket left by an instance that died: bound, never removed.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::unlink(path.c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    startServer();
    EXPECT_EQ(roundTrip(stopEvent), "{}");
}

TEST_F(HookServerTest, LeavesALiveSocketOfAnotherInstanceAndSaysHooksCannotReachThisOne) {
    const std::string path = SocketPath::path();
    // Another instance (with another home, so another lock) listening on the same name.
    const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 4), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    startServer();
    EXPECT_EQ(started, std::unexpected(HookListenFailure::anotherInstance));
    EXPECT_EQ(logCount("another instance is listening on " + path), 1u);
    EXPECT_EQ(logCount("Hooks cannot reach this instance"), 1u);
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The other instance still gets its connections.
    RawClient client(path);
    EXPECT_TRUE(client.connected());
    const int accepted = ::accept(other, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    ::close(accepted);
    ::close(other);
    ::unlink(path.c_str());
}

TEST_F(HookServerTest, LeavesAFileThatIsNotOurSocketAndKeepsRunning) {
    const std::string path = SocketPath::path();
    ::unlink(path.c_str());
    testing::writeFile(path, "someone's notes");
    startServer();
    EXPECT_EQ(testing::readFile(path), "someone's notes");
    EXPECT_EQ(started, std::unexpected(HookListenFailure::nameTaken));
    EXPECT_EQ(logCount("Failed to create NWListener"), 1u);
    ::unlink(path.c_str());
}

TEST_F(HookServerTest, AFailedBindIsLoggedAndTheApplicationCarriesOn) {
    testing::ScopedVariable restore("VIDAV_SOCKET_PATH");
    ::setenv("VIDAV_SOCKET_PATH", (testing::testHome() / "missing-folder" / "vidav.sock").c_str(), 1);
    startServer();
    EXPECT_EQ(logCount("Failed to create NWListener"), 1u);
    EXPECT_EQ(started, std::unexpected(HookListenFailure::listenFailed));
    server->stop();
    queue.advance(2s);
    server.reset();
}

TEST_F(HookServerTest, RemovesTheSocketFileOneSecondAfterStop) {
    startServer();
    const std::string path = SocketPath::path();
    server->stop();
    queue.advance(999ms);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    queue.advance(1ms);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

TEST_F(HookServerTest, TheServersEndRemovesTheSocketFileAStopLeftWhenTheQueueStoppedFirst) {
    // At quit the main queue has stopped before the removal's delay runs out.
    startServer();
    const std::string path = SocketPath::path();
    server->stop();
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    queue.advance(2s);
}

TEST_F(HookServerTest, StopLeavesASocketThatAnotherInstanceBoundMeanwhile) {
    startServer();
    const std::string path = SocketPath::path();
    server->stop();
    ::unlink(path.c_str());
    const int newer = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(newer, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    queue.advance(2s);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    ::close(newer);
}

TEST_F(HookServerTest, BindsItsSocketsWithoutTouchingTheProcesssFileCreationMask) {
    // The mask is the whole process's: while the server bound, a file another thread made got its bits.
    testing::TemporaryDirectory folder("vidav-bind");
    testing::ScopedVariable restore("VIDAV_SOCKET_PATH");
    const std::string path = (folder.path() / "vidav.sock").string();
    ::setenv("VIDAV_SOCKET_PATH", path.c_str(), 1);
    std::optional<std::string> box;
    std::vector<testing::SystemCallLog::Call> umasks;
    {
        const testing::SystemCallLog calls;
        startServer();
        box = server->listenForRemoteHost("box", "Box").value_or("");
        umasks = calls.calls("umask");
    }
    EXPECT_TRUE(umasks.empty()) << umasks.front().path;
    ASSERT_TRUE(started.has_value());
    // At the very name the bridge and the hosts' forwards connect to, with its mode, and nothing beside it.
    EXPECT_EQ(SocketPath::path(), path);
    for (const auto& [socket, mode] : {std::pair{path, 0700u}, std::pair{*box, 0600u}}) {
        struct stat file {};
        ASSERT_EQ(::lstat(socket.c_str(), &file), 0) << socket;
        EXPECT_TRUE(S_ISSOCK(file.st_mode)) << socket;
        EXPECT_EQ(file.st_mode & 0777, mode) << socket;
        EXPECT_EQ(file.st_nlink, 1u) << socket;
    }
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"vidav.sock"});
    EXPECT_EQ(roundTrip(stopEvent), "{}");
    EXPECT_EQ(roundTrip(stopEvent, *box), "{}");
}

TEST_F(HookServerTest, WithEveryDescriptorTakenWaitingBridgesHearTheEndAtOnceAndAreServedAgainAfter) {
    startServer();
    // The sanitizers' type check reads an object it meets for the first time through a pipe of its own:
    // one round while descriptors are free lets it meet the server's before none is left for it.
    (void)roundTrip(stopEvent);
    // Made while descriptors are free, connected once none is.
    std::vector<int> bridges;
    for (int index = 0; index < 3; ++index)
        bridges.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    SocketPath::path().copy(address.sun_path, sizeof address.sun_path - 1);
    {
        const testing::DescriptorExhaustion taken;
        ASSERT_TRUE(taken.exhausted());
        for (const int fd : bridges) {
            ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::send(fd, stopEvent.data(), stopEvent.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
        }
        // No answer can be read without a descriptor, so each is told that none will come rather than left
        // to its own time-out: the end reaches it while the descriptors are still taken. (The server's
        // thread gets to it within milliseconds on a quiet machine; the bound is for a loaded one.)
        for (const int fd : bridges) {
            pollfd ready{fd, POLLIN, 0};
            EXPECT_EQ(::poll(&ready, 1, 30'000), 1);
            char byte = 0;
            EXPECT_LE(::recv(fd, &byte, 1, MSG_DONTWAIT), 0);
        }
    }
    for (const int fd : bridges)
        ::close(fd);
    // The server thread writes its line after the last refusal, so a bridge can hear the end before it.
    EXPECT_TRUE(waitWithoutTheMainThread([&] { return logCount("Out of descriptors: refused") >= 1u; }));
    EXPECT_EQ(roundTrip(stopEvent), "{}");
}

TEST_F(HookServerTest, ServesOnlyPeersOfItsOwnUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A folder and a socket the other user may reach, so that only the server's own check can refuse it.
    testing::TemporaryDirectory folder("vidav-peer");
    ::chmod(folder.path().c_str(), 0755);
    testing::ScopedVariable restore("VIDAV_SOCKET_PATH");
    ::setenv("VIDAV_SOCKET_PATH", (folder.path() / "vidav.sock").c_str(), 1);
    startServer();
    const std::string path = SocketPath::path();
    ::chmod(path.c_str(), 0777);
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setresuid(65534, 65534, 65534);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        char outcome = 'c';
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            ::send(fd, stopEvent.data(), stopEvent.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            char reply[64];
            outcome = ::read(fd, reply, sizeof reply) > 0 ? 'r' : 'e';
        }
        [[maybe_unused]] const auto written = ::write(result[1], &outcome, 1);
        ::_exit(0);
    }
    ::close(result[1]);
    char outcome = 0;
    ASSERT_TRUE(pump([&] {
        pollfd probe{result[0], POLLIN, 0};
        return ::poll(&probe, 1, 0) == 1;
    }));
    ASSERT_EQ(::read(result[0], &outcome, 1), 1);
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(outcome, 'e') << "closed without a reply";
    queue.runPending();
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.recentHookEvents.empty());
}

// --- Reading a request

TEST_F(HookServerTest, ProcessesTheBytesOnlyAfterTheHalfClose) {
    startServer();
    RawClient client(SocketPath::path());
    client.write(stopEvent);
    // Until the half-close the request is not complete, whatever it looks like.
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < until)
        queue.runPending();
    EXPECT_TRUE(app.events.empty());
    EXPECT_FALSE(client.readable());
    client.halfClose();
    ASSERT_TRUE(pump([&] { return client.readable(); }));
    EXPECT_EQ(client.readToEnd(), "{}");
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].sessionId, "s1");
}

TEST_F(HookServerTest, AnswersWhatCannotBeParsedWithTheParseFailureBody) {
    startServer();
    for (const std::string_view bytes :
         {std::string_view{}, std::string_view{"{\"hook_event_name\":"}, std::string_view{"[1,2]"}}) {
        EXPECT_EQ(roundTrip(bytes), R"({"error":"parse_failed"})") << bytes;
    }
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.recentHookEvents.empty());
}

TEST_F(HookServerTest, AnEmptyObjectIsAnsweredWithoutTheMainThread) {
    // A remote hook asks this before a request that waits for the user: the answer must come even while the
    // main thread is busy, so the main queue is never run here.
    startServer();
    RawClient client(SocketPath::path());
    client.write(" { } ");
    client.halfClose();
    EXPECT_EQ(client.readToEnd(10s), R"({"error":"parse_failed"})");
    queue.runPending();
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.recentHookEvents.empty());
}

TEST_F(HookServerTest, RequestsOfWholeReadsAndABytePastThemArriveWhole) {
    // Sizes at which a request ends exactly where its buffer is full, or one byte into the next read.
    startServer();
    const std::string head = R"({"hook_event_name":"Stop","session_id":"whole","pad":")";
    const std::string tail = R"("})";
    const std::size_t chunk = HookServer::readChunkBytes;
    std::size_t sent = 0;
    for (const std::size_t size : {chunk, chunk + 1, 2 * chunk, 4 * chunk, 4 * chunk + 1, 16 * chunk}) {
        std::string pad(size - head.size() - tail.size(), 'x');
        pad.back() = 'y';
        EXPECT_EQ(roundTrip(head + pad + tail), "{}") << size;
        ASSERT_EQ(app.events.size(), ++sent) << size;
        EXPECT_EQ(app.events.back().rawJSON["pad"], pad) << size;
    }
}

TEST_F(HookServerTest, TakesTenMebibytesAndAnswersOneByteMoreUnparsedWithoutADecision) {
    startServer();
    const std::string head = R"({"hook_event_name":"Stop","session_id":"big","pad":")";
    const std::string tail = R"("})";
    std::string exact =
        head + std::string(HookServer::largestRequestBytes - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(exact.size(), 10'485'760u);
    EXPECT_EQ(roundTrip(exact), "{}");
    ASSERT_EQ(app.events.size(), 1u);

    std::string over =
        head + std::string(HookServer::largestRequestBytes + 1 - head.size() - tail.size(), 'x') + tail;
    EXPECT_EQ(roundTrip(over), "{}");
    // An over-size permission request is not refused in the user's name either, nor held.
    const std::string askHead =
        R"({"hook_event_name":"PermissionRequest","session_id":"big","tool_name":"Write","tool_input":{"content":")";
    const std::string askTail = R"("}})";
    std::string overAsk =
        askHead + std::string(HookServer::largestRequestBytes + 1 - askHead.size() - askTail.size(), 'x') +
        askTail;
    ASSERT_EQ(overAsk.size(), 10'485'761u);
    EXPECT_EQ(roundTrip(overAsk), "{}");
    queue.runPending();
    EXPECT_EQ(app.events.size(), 1u);
    EXPECT_TRUE(app.held.empty());
    EXPECT_EQ(server->heldConnectionCount(), 0u);
    EXPECT_EQ(app.recentHookEvents.size(), 1u);
    EXPECT_EQ(logCount("Payload too large"), 2u);
}

TEST_F(HookServerTest, AClientThatClosesBeforeAnyByteGetsNothingAndLeavesNothing) {
    startServer();
    ASSERT_EQ(roundTrip(stopEvent), "{}");
    const std::size_t descriptors = testing::openDescriptorCount();
    for (int i = 0; i < 20; ++i) {
        RawClient client(SocketPath::path());
        ASSERT_TRUE(client.connected());
    }
    // Accepted, found closed and let go: the descriptors come back to what they were and no connection is
    // counted. The I/O thread closes a socket before it drops the connection's count, so both are waited for.
    EXPECT_TRUE(pump([&] {
        return testing::openDescriptorCount() == descriptors && server->openConnectionCount() == 0u;
    }));
    EXPECT_EQ(server->openConnectionCount(), 0u);
    queue.runPending();
    EXPECT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.recentHookEvents.size(), 1u);
}

TEST_F(HookServerTest, ClosesAnIdleClientWithoutAReply) {
    HookServer::Options options;
    options.idleTimeout = 200ms;
    startServer(options);
    RawClient client(SocketPath::path());
    client.write(R"({"hook_event_name":)");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.readToEnd(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    queue.runPending();
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.recentHookEvents.empty());
}

TEST_F(HookServerTest, RefusesConnectionsPastTheCap) {
    HookServer::Options options;
    options.maxOpenConnections = 2;
    startServer(options);
    RawClient first(SocketPath::path());
    RawClient second(SocketPath::path());
    ASSERT_TRUE(pump([&] { return server->openConnectionCount() == 2; }));
    RawClient third(SocketPath::path());
    EXPECT_EQ(third.readToEnd(), "");
    first.close();
    ASSERT_TRUE(pump([&] { return server->openConnectionCount() == 1; }));
    EXPECT_EQ(roundTrip(stopEvent), "{}");
}

// --- With the real bridge

TEST_F(HookServerTest, APlainEventReachesItsCardBeforeTheBridgeExits) {
    startServer();
    BridgeChild bridge({"--source", "claude"}, std::string(stopEvent));
    ASSERT_TRUE(pump([&] { return bridge.exited(); }));
    EXPECT_EQ(bridge.exitStatus(), 0);
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].eventName, "Stop");
    EXPECT_EQ(app.events[0].rawJSON.value("_source", ""), "claude");
    ASSERT_EQ(app.recentHookEvents.size(), 1u);
    EXPECT_EQ(app.recentHookEvents[0].source, "claude");
}

TEST_F(HookServerTest, ALocalCodexHookWithoutTheBridgesDaemonReadingIsReadFromItsTrackedProcess) {
    // A program run from the managed daemon's package, as Codex's app-server daemon is.
    const std::filesystem::path folder = testing::testHome() / "codex-home/packages/app-server-daemon/bin";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file("/bin/sleep", folder / "codex");
    const pid_t daemon = ::fork();
    ASSERT_GE(daemon, 0);
    if (daemon == 0) {
        const std::string program = (folder / "codex").string();
        ::execl(program.c_str(), "codex", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto reapDaemon = std::shared_ptr<void>(nullptr, [daemon](void*) {
        ::kill(daemon, SIGKILL);
        ::waitpid(daemon, nullptr, 0);
    });
    // The exec is done once the process shows the copy as its program.
    const std::string exe = "/proc/" + std::to_string(daemon) + "/exe";
    ASSERT_TRUE(waitWithoutTheMainThread([&] {
        std::error_code error;
        return std::filesystem::read_symlink(exe, error) == folder / "codex";
    }));

    startServer();
    const auto codexStop = [](std::string_view session, pid_t tracked, std::string_view more) {
        return R"({"hook_event_name":"Stop","session_id":")" + std::string(session) +
               R"(","_source":"codex","_codex_hook_host":"terminal","_ppid":)" + std::to_string(tracked) +
               std::string(more) + "}";
    };
    EXPECT_EQ(roundTrip(codexStop("hosted", daemon, "")), "{}");
    EXPECT_EQ(roundTrip(codexStop("terminal", ::getpid(), "")), "{}");
    EXPECT_EQ(roundTrip(codexStop("read", daemon, R"(,"_codex_hook_daemon":false)")), "{}");
    ASSERT_TRUE(pump([&] { return app.events.size() == 3; }));
    std::map<std::string, const JSONValue*> readings;
    for (const HookEvent& event : app.events) {
        const auto found = event.rawJSON.find("_codex_hook_daemon");
        readings[event.sessionId.value_or("")] = found == event.rawJSON.end() ? nullptr : &*found;
    }
    ASSERT_NE(readings.at("hosted"), nullptr) << "the tracked process is the daemon";
    EXPECT_EQ(*readings.at("hosted"), JSONValue(true));
    EXPECT_EQ(readings.at("terminal"), nullptr) << "no false reading is added";
    ASSERT_NE(readings.at("read"), nullptr);
    EXPECT_EQ(*readings.at("read"), JSONValue(false)) << "the bridge's own reading stands";
}

TEST_F(HookServerTest, DroppedEventsGetTheEmptyReplyAndNoCard) {
    startServer();
    settings->setValue("excludedHookCwdSubstrings", "/private/");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"s1","_source":"not-an-agent"})"), "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"s1","cwd":"/home/u/private/x"})"), "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Bash",
                            "cwd":"/home/u/private/x"})"),
              "{}");
    // An agent switched off on the agents page, its hooks left in place: a payload without a source is
    // Claude Code's.
    settings->setValue("cli_enabled_claude", false);
    settings->setValue("cli_enabled_gemini", false);
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"s2"})"), "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"PermissionRequest","session_id":"s2","tool_name":"Bash",
                            "_source":"claude"})"),
              "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"s3","_source":"gemini"})"), "{}");
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.held.empty());
    EXPECT_EQ(app.recentHookEvents.size(), 6u) << "dropped events still leave their record";

    // Switched on again, or never stored: followed.
    settings->setValue("cli_enabled_claude", true);
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"s2"})"), "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"s4","_source":"qwen"})"), "{}");
    EXPECT_TRUE(pump([&] { return app.events.size() == 2; }));
}

TEST_F(HookServerTest, AnAutoApprovedToolIsAllowedAtOnceWithoutACard) {
    startServer();
    settings->setValue("autoApproveTools", "Read,Bash");
    const std::string output = runBridge(
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Bash","tool_input":{"command":"ls"}})");
    EXPECT_NE(output.find(R"("behavior":"allow")"), std::string::npos) << output;
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.held.empty());
    EXPECT_EQ(server->heldConnectionCount(), 0u);
}

TEST_F(HookServerTest, AHeldPermissionApprovedByTheApplicationMakesTheBridgePrintAllow) {
    startServer();
    BridgeChild bridge({"--source", "claude"}, std::string(permissionEvent));
    ASSERT_TRUE(pump([&] { return app.held.size() == 1; }));
    const auto& ask = app.held[0];
    EXPECT_EQ(ask.door, RecordingAppState::HeldAsk::Door::permission);
    EXPECT_TRUE(ask.promptId.starts_with("conn:"));
    EXPECT_FALSE(bridge.exited());
    ask.continuation.resume(std::string(StatusReplies::allow));
    ASSERT_TRUE(pump([&] { return bridge.exited(); }));
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge.standardOutput();
    ASSERT_TRUE(pump([&] { return server->heldConnectionCount() == 0; }));
    EXPECT_TRUE(app.disconnects.empty()) << "an answered connection never reports a disconnect";
}

TEST_F(HookServerTest, ACodexPermissionThatCodexsReviewerDecidesGetsNoDecisionAtOnce) {
    testing::TemporaryDirectory codexHome("vidav-codex-home");
    HookServer::Options options;
    options.codexHome = [path = codexHome.path().string()] { return path; };
    startServer(std::move(options));
    constexpr std::string_view codexPermission =
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/work/p","tool_name":"Bash",)"
        R"("tool_input":{"command":"rm -rf build"}})";

    testing::writeFile(codexHome.path() / "config.toml", "approvals_reviewer = \"guardian_subagent\"\n");
    BridgeChild reviewed({"--source", "codex"}, std::string(codexPermission));
    ASSERT_TRUE(pump([&] { return reviewed.exited(); }));
    EXPECT_EQ(reviewed.standardOutput().find("behavior"), std::string::npos) << reviewed.standardOutput();
    EXPECT_TRUE(app.held.empty());
    ASSERT_TRUE(pump([&] { return server->heldConnectionCount() == 0; }));
    EXPECT_TRUE(app.disconnects.empty());

    testing::writeFile(codexHome.path() / "config.toml", "approvals_reviewer = \"user\"\n");
    BridgeChild held({"--source", "codex"}, std::string(codexPermission));
    ASSERT_TRUE(pump([&] { return app.held.size() == 1; }));
    EXPECT_FALSE(held.exited());
    app.held[0].continuation.resume(std::string(StatusReplies::deny));
    ASSERT_TRUE(pump([&] { return held.exited(); }));
}

TEST_F(HookServerTest, QuestionsAndAskUserQuestionGoThroughTheirOwnDoors) {
    startServer();
    RawClient question(SocketPath::path());
    question.write(
        R"({"hook_event_name":"Notification","session_id":"s2","notification_type":"elicitation_dialog",
                       "message":"Pick one"})");
    question.halfClose();
    RawClient ask(SocketPath::path());
    ask.write(R"({"hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion",
                  "tool_input":{"questions":[{"question":"Which?","options":[{"label":"A"}]}]}})");
    ask.halfClose();
    ASSERT_TRUE(pump([&] { return app.held.size() + app.events.size() == 2; }));
    bool sawAskUserQuestion = false;
    for (const auto& held : app.held) {
        if (held.door == RecordingAppState::HeldAsk::Door::askUserQuestion)
            sawAskUserQuestion = true;
    }
    EXPECT_TRUE(sawAskUserQuestion);
    // A tool call without a session is watched under "default".
    ask.close();
    ASSERT_TRUE(pump([&] { return !app.disconnects.empty(); }));
    EXPECT_EQ(app.disconnects[0].sessionId, "default");
}

TEST_F(HookServerTest, KillingAWaitingBridgeWithdrawsItsAskExactlyOnce) {
    startServer();
    BridgeChild bridge({"--source", "claude"}, std::string(permissionEvent));
    ASSERT_TRUE(pump([&] { return app.held.size() == 1; }));
    const std::string promptId = app.held[0].promptId;
    bridge.kill();
    ASSERT_TRUE(pump([&] { return bridge.exited() && !app.disconnects.empty(); }));
    ASSERT_TRUE(
        pump([&] { return server->heldConnectionCount() == 0 && server->openConnectionCount() == 0; }));
    queue.advance(std::chrono::hours{25});
    EXPECT_EQ(app.disconnects, (std::vector<RecordingAppState::Disconnect>{{"s1", promptId}}));
    EXPECT_EQ(logCount("timed out"), 0u);

    // The late answer goes nowhere and breaks nothing.
    EXPECT_TRUE(app.held[0].continuation.resume(std::string(StatusReplies::allow)));
    queue.runPending();
    EXPECT_EQ(roundTrip(stopEvent), "{}");
    EXPECT_EQ(app.disconnects.size(), 1u);
}

/// Holds the server's parsing of large requests until the test runs it, standing for a worker still busy.
class HeldLargeRequestParser {
public:
    std::function<void(std::function<void()>)> executor() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    void runAll() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

/// A plug-in session's Read result carrying a file of `bytes` bytes, as a real PostToolUse of a large file.
std::string largePluginReadResult(std::size_t bytes) {
    return R"({"hook_event_name":"PostToolUse","session_id":"plug","_via_plugin":true,"_source":"claude",)"
           R"("_ppid":77,"tool_name":"Read","tool_input":{"file_path":"/work/p/big.log"},)"
           R"("tool_response":{"file":{"content":")" +
           std::string(bytes, 'x') + R"("}}})";
}

TEST_F(HookServerTest, ASmallEventIsHandledWhileALargeOneIsStillBeingParsed) {
    app.pluginCards[{"claude", 77}] = "parent-card";
    HeldLargeRequestParser parser;
    HookServer::Options options;
    options.parseLargeRequest = parser.executor();
    startServer(std::move(options));

    RawClient large(SocketPath::path());
    ASSERT_TRUE(large.connected());
    large.write(largePluginReadResult(HookServer::largestRequestBytes - 1'000));
    large.halfClose();
    ASSERT_TRUE(pump([&] { return parser.waiting() == 1; }));

    // Another agent's event while the large one waits for its parse: answered, and applied first.
    EXPECT_EQ(roundTrip(stopEvent), "{}");
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].sessionId, "s1");
    EXPECT_FALSE(large.readable());

    parser.runAll();
    ASSERT_TRUE(pump([&] { return large.readable(); }));
    EXPECT_EQ(large.readToEnd(), "{}");
    ASSERT_EQ(app.events.size(), 2u);
    // Parsed once, routed over the parsed payload: it lands on the card of its process, whole.
    EXPECT_EQ(app.events[1].sessionId, "parent-card");
    EXPECT_EQ(app.events[1].toolName, "Read");
    EXPECT_EQ(app.events[1].rawJSON["tool_response"]["file"]["content"].get_ref<const std::string&>().size(),
              HookServer::largestRequestBytes - 1'000);
}

TEST_F(HookServerTest, ALargeAskWhoseClientHasGoneBeforeItsParseEndsIsNotLeftHeld) {
    HeldLargeRequestParser parser;
    HookServer::Options options;
    options.parseLargeRequest = parser.executor();
    startServer(std::move(options));

    const std::string ask =
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Write","tool_input":{"file_path":"/work/p/a","content":")" +
        std::string(2 * HookServer::readChunkBytes, 'x') + R"("}})";
    RawClient client(SocketPath::path());
    ASSERT_TRUE(client.connected());
    client.write(ask);
    client.halfClose();
    ASSERT_TRUE(pump([&] { return parser.waiting() == 1; }));
    client.close();

    parser.runAll();
    ASSERT_TRUE(pump([&] {
        return app.held.size() == 1 && app.disconnects.size() == 1 && server->heldConnectionCount() == 0 &&
               server->openConnectionCount() == 0;
    }));
    EXPECT_EQ(app.disconnects[0].promptId, app.held[0].promptId);
}

TEST_F(HookServerTest, AServerThatGoesWhileALargeRequestAwaitsItsParseLeavesNothingBehind) {
    HeldLargeRequestParser parser;
    HookServer::Options options;
    options.parseLargeRequest = parser.executor();
    startServer(std::move(options));
    RawClient client(SocketPath::path());
    client.write(largePluginReadResult(2 * HookServer::readChunkBytes));
    client.halfClose();
    ASSERT_TRUE(pump([&] { return parser.waiting() == 1; }));

    server.reset();
    parser.runAll();
    queue.runPending();
    EXPECT_TRUE(app.events.empty());
    // The connection closed with the server, unanswered.
    EXPECT_EQ(client.readToEnd(), "");
}

TEST_F(HookServerTest, AnAskWhoseClientHasGoneBeforeItIsProcessedIsNotLeftHeld) {
    startServer();
    // Each client is gone entirely before the server has read its request: the server finds the hang-up as
    // soon as it has the request.
    constexpr std::size_t clients = 10;
    for (std::size_t i = 0; i < clients; ++i) {
        RawClient client(SocketPath::path());
        ASSERT_TRUE(client.connected());
        client.write(permissionEvent);
        client.halfClose();
        client.close();
    }
    ASSERT_TRUE(pump([&] {
        return app.held.size() == clients && app.disconnects.size() == clients &&
               server->heldConnectionCount() == 0 && server->openConnectionCount() == 0;
    }));
    std::set<std::string> held;
    std::set<std::string> withdrawn;
    for (std::size_t i = 0; i < clients; ++i) {
        held.insert(app.held[i].promptId);
        withdrawn.insert(app.disconnects[i].promptId);
    }
    EXPECT_EQ(withdrawn, held);
    queue.advance(std::chrono::hours{25});
    EXPECT_EQ(app.disconnects.size(), clients);
    EXPECT_EQ(logCount("timed out"), 0u);
}

TEST_F(HookServerTest, AnUnansweredHeldConnectionIsCleanedUpOnceWhenItsLifeEnds) {
    HookServer::Options options;
    options.heldConnectionLifetime = 10min;
    startServer(options);
    RawClient client(SocketPath::path());
    client.write(permissionEvent);
    client.halfClose();
    ASSERT_TRUE(pump([&] { return app.held.size() == 1; }));
    queue.advance(10min - 1s);
    EXPECT_TRUE(app.disconnects.empty());
    queue.advance(1s);
    EXPECT_EQ(logCount("Connection context for session s1 timed out — cleaning up"), 1u);
    EXPECT_EQ(app.disconnects, (std::vector<RecordingAppState::Disconnect>{{"s1", app.held[0].promptId}}));
    EXPECT_EQ(client.readToEnd(), "") << "closed without a reply";
    ASSERT_TRUE(pump([&] { return server->openConnectionCount() == 0; }));
    queue.advance(1h);
    EXPECT_EQ(app.disconnects.size(), 1u);
    EXPECT_EQ(logCount("timed out"), 1u);
}

TEST_F(HookServerTest, AnAnswerBeforeTheLifeEndsCancelsTheCleanUp) {
    HookServer::Options options;
    options.heldConnectionLifetime = 10min;
    startServer(options);
    RawClient client(SocketPath::path());
    client.write(permissionEvent);
    client.halfClose();
    ASSERT_TRUE(pump([&] { return app.held.size() == 1; }));
    queue.advance(10min - 1s);
    app.held[0].continuation.resume(R"({"answer":1})");
    queue.runPending();
    EXPECT_EQ(client.readToEnd(), R"({"answer":1})");
    queue.advance(1h);
    EXPECT_EQ(logCount("timed out"), 0u);
    EXPECT_TRUE(app.disconnects.empty());
}

TEST_F(HookServerTest, ConnectionIdsAreNeverReused) {
    startServer();
    std::set<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        RawClient client(SocketPath::path());
        client.write(permissionEvent);
        client.halfClose();
        ASSERT_TRUE(pump([&] { return app.held.size() == static_cast<std::size_t>(i + 1); }));
        client.close();
        ASSERT_TRUE(pump([&] { return app.disconnects.size() == static_cast<std::size_t>(i + 1); }));
        ids.insert(app.held.back().promptId);
        EXPECT_EQ(app.disconnects.back().promptId, app.held.back().promptId);
    }
    EXPECT_EQ(ids.size(), 5u);
}

// --- A backlog on the main thread

TEST_F(HookServerTest, WorkPostedBehindABacklogOfRequestsRunsBeforeTheBacklogIsThrough) {
    startServer();
    const std::size_t backlog = 3 * HookServer::requestsPerMainTurn;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < backlog; ++i) {
        clients.push_back(std::make_unique<RawClient>(SocketPath::path()));
        clients.back()->write(stopEvent);
        clients.back()->halfClose();
    }
    // Every request is read and waits; nothing has run on the main thread yet.
    ASSERT_TRUE(waitUntilHandedOver(backlog));
    ASSERT_TRUE(app.events.empty());

    // Posted now, as the quit signal or a redraw would be: it runs between the backlog's turns.
    std::optional<std::size_t> appliedWhenItRan;
    queue.post([&] { appliedWhenItRan = app.events.size(); });
    queue.runPending();
    ASSERT_TRUE(appliedWhenItRan);
    EXPECT_LT(*appliedWhenItRan, backlog);

    // And the backlog is still applied whole and answered, in order of arrival.
    EXPECT_EQ(app.events.size(), backlog);
    for (auto& client : clients)
        ASSERT_TRUE(pump([&] { return client->readable(); }));
    for (auto& client : clients)
        EXPECT_EQ(client->readToEnd(), "{}");
}

TEST_F(HookServerTest, WaitingAsksAreAppliedAtOnceOnRequestAndEndedWithTheServer) {
    startServer();
    constexpr std::size_t asks = 40;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < asks; ++i) {
        clients.push_back(std::make_unique<RawClient>(SocketPath::path()));
        clients.back()->write(R"({"hook_event_name":"PermissionRequest","session_id":"held-)" +
                              std::to_string(i) +
                              R"(","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":"/a"}})");
        clients.back()->halfClose();
    }
    ASSERT_TRUE(waitUntilHandedOver(asks));

    // As the quit does: without a turn of the main queue.
    server->applyWaitingRequests();
    EXPECT_EQ(server->waitingRequestCount(), 0u);
    ASSERT_EQ(app.held.size(), asks);
    EXPECT_EQ(server->heldConnectionCount(), asks);

    // The server's end closes every held connection unanswered.
    server.reset();
    for (auto& client : clients)
        EXPECT_EQ(client->readToEnd(), "");
}

// --- Plain events answered on receipt

TEST_F(HookServerTest, OnReceiptPlainEventsAreAnsweredWhileTheMainThreadIsBusyAndAppliedInOrderAfter) {
    settings->setValue("excludedHookCwdSubstrings", "/private/");
    app.pluginCards[{"claude", 77}] = "parent-card";
    startAnsweringOnReceipt();
    // One after the other, as an agent sends them: each answered before the next goes, the main thread
    // running nothing all the while. Among them a routed plug-in payload and a dropped one, whose answers
    // the main thread's rules would have made "{}" too.
    BridgeChild bridge({"--source", "claude"}, std::string(stopEvent));
    ASSERT_TRUE(waitWithoutTheMainThread([&] { return bridge.exited(); }));
    EXPECT_EQ(bridge.exitStatus(), 0);
    for (
        const std::string_view request :
        {R"({"hook_event_name":"Stop","session_id":"plug","_via_plugin":true,"_source":"claude","_ppid":77})",
         R"({"hook_event_name":"Stop","session_id":"s2","cwd":"/home/u/private/x"})",
         R"({"hook_event_name":"Notification","session_id":"s3","message":"Build finished"})"})
        EXPECT_EQ(sendRequest(request)->readToEnd(), "{}") << request;
    EXPECT_TRUE(app.events.empty());
    EXPECT_EQ(server->waitingRequestCount(), 4u);

    queue.runPending();
    ASSERT_EQ(app.events.size(), 3u);
    EXPECT_EQ(app.events[0].sessionId, "s1");
    EXPECT_EQ(app.events[0].rawJSON.value("_source", ""), "claude");
    EXPECT_EQ(app.events[1].sessionId, "parent-card");
    EXPECT_EQ(app.events[2].sessionId, "s3");
    EXPECT_EQ(app.recentHookEvents.size(), 4u) << "the dropped event still leaves its record";
    EXPECT_EQ(server->heldConnectionCount(), 0u);
    ASSERT_TRUE(pump([&] { return server->openConnectionCount() == 0; }));
    EXPECT_TRUE(app.disconnects.empty());
}

TEST_F(HookServerTest, OnReceiptAsksAndUnreadableRequestsOfAnySizeStillWaitForTheMainThread) {
    startAnsweringOnReceipt();
    const std::string padding(HookServer::readChunkBytes, 'x');
    const auto permission = sendRequest(permissionEvent);
    const auto question =
        sendRequest(R"({"hook_event_name":"Notification","session_id":"s2","question":"Which branch?"})");
    const auto unreadable = sendRequest("{not json");
    const auto nameless = sendRequest(R"({"session_id":"s4"})");
    const auto largeAsk = sendRequest(
        R"({"hook_event_name":"PermissionRequest","session_id":"s5","tool_name":"Write","tool_input":{"file_path":"/work/p/a","content":")" +
        padding + R"("}})");
    // Cut before its last brace: every member an event needs, but no JSON.
    const auto largeUnreadable = sendRequest(
        R"({"hook_event_name":"Stop","session_id":"s6","last_assistant_message":")" + padding + "\"");
    ASSERT_TRUE(waitUntilHandedOver(6));
    // Any answer written on receipt is written before its request is handed over.
    for (const auto* client : {&permission, &question, &unreadable, &nameless, &largeAsk, &largeUnreadable})
        EXPECT_FALSE((*client)->readable());

    queue.runPending();
    ASSERT_EQ(app.held.size(), 3u);
    EXPECT_EQ(unreadable->readToEnd(), std::string(HookServer::parseFailedReply));
    EXPECT_EQ(nameless->readToEnd(), std::string(HookServer::parseFailedReply));
    EXPECT_EQ(largeUnreadable->readToEnd(), std::string(HookServer::parseFailedReply));
    EXPECT_TRUE(app.events.empty());
    EXPECT_FALSE(permission->readable());
    EXPECT_FALSE(largeAsk->readable());
    for (auto& held : app.held)
        held.continuation.resume(held.door == RecordingAppState::HeldAsk::Door::permission
                                     ? std::string(StatusReplies::allow)
                                     : std::string(HookServer::emptyReply));
    ASSERT_TRUE(pump([&] { return permission->readable() && question->readable() && largeAsk->readable(); }));
    EXPECT_EQ(permission->readToEnd(), std::string(StatusReplies::allow));
    EXPECT_EQ(question->readToEnd(), "{}");
    EXPECT_EQ(largeAsk->readToEnd(), std::string(StatusReplies::allow));
    EXPECT_TRUE(app.disconnects.empty());
}

/// Claude Code's PreToolUse of a Write of `bytes` of content, and the PostToolUse its agent sends once the
/// first is answered.
std::string largeWrite(std::size_t bytes) {
    return R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Write","tool_input":{"file_path":"/work/p/a","content":")" +
           std::string(bytes, 'x') + R"("}})";
}
constexpr std::string_view writeDone =
    R"({"hook_event_name":"PostToolUse","session_id":"s1","tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})";

class HookServerLargeEventOnReceiptTest : public HookServerTest {
protected:
    /// The agent's large Write is answered while its parse still waits for the worker, and the agent goes on
    /// to its next event, answered too: both wait for the main thread, the large one first.
    void answerBothBeforeTheParse() {
        HookServer::Options options;
        options.answerEventsOnReceipt = true;
        options.parseLargeRequest = parser.executor();
        startServer(std::move(options));
        EXPECT_EQ(sendRequest(largeWrite(2 * HookServer::readChunkBytes))->readToEnd(), "{}");
        EXPECT_EQ(parser.waiting(), 1u);
        EXPECT_EQ(sendRequest(writeDone)->readToEnd(), "{}");
        ASSERT_TRUE(waitUntilHandedOver(2));
    }

    void expectBothAppliedInTheirOrder() {
        ASSERT_EQ(app.events.size(), 2u);
        EXPECT_EQ(app.events[0].eventName, "PreToolUse");
        EXPECT_EQ(app.events[0].rawJSON["tool_input"]["content"].get_ref<const std::string&>().size(),
                  2 * HookServer::readChunkBytes);
        EXPECT_EQ(app.events[1].eventName, "PostToolUse");
    }

    HeldLargeRequestParser parser;
};

TEST_F(HookServerLargeEventOnReceiptTest, IsAppliedOnceParsedBeforeTheEventsThatFollowIt) {
    answerBothBeforeTheParse();
    queue.runPending();
    EXPECT_TRUE(app.events.empty()) << "the event after it was applied first";

    parser.runAll();
    ASSERT_TRUE(pump([&] { return app.events.size() == 2; }));
    expectBothAppliedInTheirOrder();
}

TEST_F(HookServerLargeEventOnReceiptTest, IsParsedByTheMainThreadThatAppliesEverythingWaiting) {
    answerBothBeforeTheParse();
    server->applyWaitingRequests();
    expectBothAppliedInTheirOrder();

    // The worker's turn comes later and finds nothing left to do.
    parser.runAll();
    queue.runPending();
    EXPECT_EQ(app.events.size(), 2u);
    EXPECT_EQ(server->waitingRequestCount(), 0u);
}

// The backlog is full by its count of small events or by the bytes of large ones. Asks waiting beside them
// are no part of it: their agents wait for the main thread anyway, and their connections are capped.
class HookServerReceiptBacklogTest : public HookServerTest {
protected:
    void expectPlainEventsWaitOnceTheBacklogHolds(std::string_view event, std::size_t toFill,
                                                  HookServer::Options options = {}) {
        options.answerEventsOnReceipt = true;
        startServer(std::move(options));
        constexpr std::size_t asks = 3;
        std::vector<std::unique_ptr<RawClient>> held;
        for (std::size_t i = 0; i < asks; ++i)
            held.push_back(sendRequest(permissionEvent));
        for (std::size_t i = 0; i < toFill; ++i)
            ASSERT_EQ(sendRequest(event)->readToEnd(), "{}") << i;
        ASSERT_TRUE(waitUntilHandedOver(asks + toFill));

        const auto behind = sendRequest(event);
        ASSERT_TRUE(waitUntilHandedOver(asks + toFill + 1));
        EXPECT_FALSE(behind->readable()) << "answered while the main thread was a backlog behind";
        ASSERT_TRUE(pump([&] { return behind->readable(); }));
        EXPECT_EQ(behind->readToEnd(), "{}");
        EXPECT_EQ(app.events.size(), toFill + 1);
        EXPECT_EQ(app.held.size(), asks);

        // Caught up, the next is answered on receipt again.
        EXPECT_EQ(sendRequest(event)->readToEnd(), "{}");
        EXPECT_EQ(app.events.size(), toFill + 1);
        queue.runPending();
        EXPECT_EQ(app.events.size(), toFill + 2);
    }
};

TEST_F(HookServerReceiptBacklogTest, ByTheCountOfSmallEvents) {
    expectPlainEventsWaitOnceTheBacklogHolds(stopEvent, HookServer::receiptAnswerBacklog);
}

TEST_F(HookServerReceiptBacklogTest, ByTheBytesOfRequestsLargerThanOneRead) {
    const std::string large = largeWrite(3 * HookServer::readChunkBytes);
    // Parsed at once where the worker would, so that each is applied as soon as the main thread runs.
    HookServer::Options options;
    options.parseLargeRequest = [](std::function<void()> task) { task(); };
    expectPlainEventsWaitOnceTheBacklogHolds(
        large, (HookServer::receiptAnswerBacklogBytes + large.size() - 1) / large.size(), std::move(options));
}

TEST_F(HookServerReceiptBacklogTest, ByTheBytesOfLargeOnes) {
    const std::string large = R"({"hook_event_name":"Stop","session_id":"s1","last_assistant_message":")" +
                              std::string(HookServer::readChunkBytes - 100, 'x') + R"("})";
    expectPlainEventsWaitOnceTheBacklogHolds(
        large, (HookServer::receiptAnswerBacklogBytes + large.size() - 1) / large.size());
}

} // namespace
} // namespace vidav

namespace vidav {
namespace {

// --- The webhook

class HookServerWebhookTest : public HookServerTest {
protected:
    void enableWebhook(int port) {
        settings->setValue("webhookEnabled", true);
        settings->setValue("webhookURL", "http://127.0.0.1:" + std::to_string(port) + "/hooks?token=secret");
    }
};

TEST_F(HookServerWebhookTest, PostsAcceptedEventsWithTheHeadersAndKeys) {
    testing::LoopbackReceiver receiver;
    enableWebhook(receiver.port());
    startServer();
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"s1","cwd":"/w","_source":"claude"})"),
              "{}");
    ASSERT_TRUE(pump([&] { return receiver.requests().size() == 1; }));
    const std::string request = receiver.requests()[0];
    EXPECT_TRUE(request.starts_with("POST /hooks?token=secret HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nUser-Agent: Zudid-Ivezova/1.0\r\n"), std::string::npos);
    const auto body = parseJSON(request.substr(request.find("\r\n\r\n") + 4));
    ASSERT_TRUE(body) << request;
    EXPECT_EQ((*body)["event"], "Stop");
    EXPECT_EQ((*body)["session_id"], "s1");
    EXPECT_EQ((*body)["source"], "claude");
    EXPECT_EQ((*body)["cwd"], "/w");
    EXPECT_EQ((*body)["raw"]["session_id"], "s1");
    const std::string stamp = (*body)["timestamp"].get<std::string>();
    EXPECT_EQ(stamp, HookRequestRules::webhookTimestamp(queue.now()));
    EXPECT_EQ(stamp.size(), 24u);
    for (const auto& line : log())
        EXPECT_EQ(line.find("secret"), std::string::npos) << "the URL is never logged: " << line;
}

TEST_F(HookServerWebhookTest, NeverPostsDroppedEventsButPostsAsksBeforeTheyAreAnswered) {
    testing::LoopbackReceiver receiver;
    enableWebhook(receiver.port());
    settings->setValue("autoApproveTools", "Bash");
    settings->setValue("excludedHookCwdSubstrings", "/private/");
    startServer();
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","_source":"not-an-agent"})"), "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","cwd":"/private/x"})"), "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})"),
              StatusReplies::allow);
    RawClient held(SocketPath::path());
    held.write(permissionEvent);
    held.halfClose();
    ASSERT_TRUE(pump([&] { return receiver.requests().size() == 2; }));
    EXPECT_NE(receiver.requests()[0].find("\"tool_name\":\"Bash\""), std::string::npos);
    EXPECT_NE(receiver.requests()[1].find("\"tool_name\":\"Write\""), std::string::npos);
    EXPECT_EQ(receiver.accepted(), 2u);
}

TEST_F(HookServerWebhookTest, TheStoreTheServerIsGivenIsTheOneItReads) {
    // The process-wide store is left as the test main made it, with the webhook off.
    SettingsBackend& processWide = SettingsStore::defaults();
    ASSERT_NE(&processWide, settings.get());
    ASSERT_FALSE(processWide.boolean("webhookEnabled").value_or(false));
    testing::LoopbackReceiver receiver;
    enableWebhook(receiver.port());
    settings->setValue("autoApproveTools", "Write");
    settings->setValue("excludedHookCwdSubstrings", "/private/");
    startServer();
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"hidden","cwd":"/private/x"})"), "{}");
    EXPECT_EQ(roundTrip(permissionEvent), StatusReplies::allow);
    ASSERT_TRUE(pump([&] { return receiver.requests().size() == 1; }));
    EXPECT_NE(receiver.requests()[0].find("\"tool_name\":\"Write\""), std::string::npos);
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.held.empty());
    EXPECT_EQ(processWide.storedValue("webhookURL"), std::nullopt);
    EXPECT_EQ(processWide.storedValue("autoApproveTools"), std::nullopt);
}

TEST_F(HookServerWebhookTest, PlainHttpGoesToThisMachineOnlyAndAnyOtherHostIsNeverContacted) {
    const auto outside = testing::addressOffLoopback();
    if (!outside)
        GTEST_SKIP() << "needs an address off the loopback";
    testing::LoopbackReceiver elsewhere(false, *outside);
    testing::LoopbackReceiver here;
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &*outside, address, sizeof address);
    startServer();
    settings->setValue("webhookEnabled", true);
    settings->setValue("webhookURL", "http://" + std::string(address) + ":" +
                                         std::to_string(elsewhere.port()) + "/hooks?token=secret");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"away"})"), "{}");
    // "localhost" is this machine's whatever it resolves to; plain http reaches only its loopback.
    settings->setValue("webhookURL", "http://localhost:" + std::to_string(here.port()) + "/hooks");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"here"})"), "{}");
    ASSERT_TRUE(pump([&] { return here.requests().size() == 1; }));
    EXPECT_NE(here.requests()[0].find(R"("session_id":"here")"), std::string::npos);
    EXPECT_EQ(elsewhere.accepted(), 0u) << "the refused URL is never contacted";
}

TEST_F(HookServerWebhookTest, AHungReceiverDoesNotDelayTheReply) {
    testing::LoopbackReceiver receiver(/*hung=*/true);
    enableWebhook(receiver.port());
    startServer();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(roundTrip(stopEvent), "{}");
    ASSERT_TRUE(pump([&] { return receiver.accepted() == 3; }));
    EXPECT_EQ(app.events.size(), 3u);
}

// --- Sub-session routing

TEST_F(HookServerTest, AHiddenPluginSessionIsAnsweredAtOnceAndLeavesNoRecord) {
    settings->setValue("pluginSessionMode", "hide");
    app.pluginCards[{"claude", 77}] = "parent-card";
    startServer();
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"PreToolUse","session_id":"plug","_via_plugin":true,
                            "_source":"claude","_ppid":77,"tool_name":"Read"})"),
              "{}");
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.recentHookEvents.empty());
    // An ask is never swallowed.
    RawClient ask(SocketPath::path());
    ask.write(R"({"hook_event_name":"PermissionRequest","session_id":"plug","_via_plugin":true,
                  "_source":"claude","_ppid":77,"tool_name":"Write"})");
    ask.halfClose();
    ASSERT_TRUE(pump([&] { return app.held.size() == 1; }));
}

// Claude Code's own hooks run the bridge without a source, so its sessions' events carry the plug-in mark as
// well: hiding plug-in sessions must not hide them.
TEST_F(HookServerTest, HidingPluginSessionsLeavesTheSessionsOfTheirOwnProcessesAlone) {
    settings->setValue("pluginSessionMode", "hide");
    app.pluginCards[{"claude", 77}] = "plug";
    startServer();
    // Its own card stands for its process, or no card does yet.
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"PreToolUse","session_id":"plug","_via_plugin":true,
                            "_source":"claude","_ppid":77,"tool_name":"Read"})"),
              "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"SessionStart","session_id":"fresh","_via_plugin":true,
                            "_source":"claude","_ppid":78})"),
              "{}");
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0].sessionId, "plug");
    EXPECT_EQ(app.events[1].sessionId, "fresh");
    EXPECT_EQ(app.recentHookEvents.size(), 2u);
}

TEST_F(HookServerTest, APluginPayloadLandsOnTheCardOfItsProcess) {
    app.pluginCards[{"claude", 77}] = "parent-card";
    startServer();
    EXPECT_EQ(
        roundTrip(R"({"hook_event_name":"Stop","session_id":"plug","_via_plugin":true,"_source":"claude",
                            "_ppid":77})"),
        "{}");
    EXPECT_EQ(
        roundTrip(R"({"hook_event_name":"Stop","session_id":"other","_via_plugin":true,"_source":"claude",
                            "_ppid":78})"),
        "{}");
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0].sessionId, "parent-card");
    EXPECT_EQ(app.events[1].sessionId, "other");
    settings->setValue("pluginSessionMode", "separate");
    EXPECT_EQ(
        roundTrip(R"({"hook_event_name":"Stop","session_id":"plug","_via_plugin":true,"_source":"claude",
                            "_ppid":77})"),
        "{}");
    EXPECT_EQ(app.events[2].sessionId, "plug");
}

TEST_F(HookServerTest, ACodexSubagentThreadFoldsOntoItsParentCard) {
    app.cards = {"parent-thread"};
    app.rollouts["/w/rollout-child.jsonl"] = CodexSubagentMetadata{"parent-thread", "explorer", "Ada"};
    app.rollouts["/w/rollout-orphan.jsonl"] =
        CodexSubagentMetadata{"gone-thread", std::nullopt, std::nullopt};
    startServer();
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"child","_source":"codex",
                            "transcript_path":"/w/rollout-child.jsonl"})"),
              "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"orphan","_source":"codex",
                            "transcript_path":"/w/rollout-orphan.jsonl"})"),
              "{}");
    // A remote event's path names a file on its host: never looked up here.
    const auto box = server->listenForRemoteHost("box", "Box");
    ASSERT_TRUE(box);
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"far","_source":"codex",
                            "transcript_path":"/w/rollout-child.jsonl"})",
                        *box),
              "{}");
    ASSERT_EQ(app.events.size(), 3u);
    EXPECT_EQ(app.events[0].sessionId, "parent-thread");
    EXPECT_EQ(app.events[0].rawJSON["agent_id"], "child");
    EXPECT_EQ(app.events[0].rawJSON["agent_type"], "explorer");
    EXPECT_EQ(app.events[1].sessionId, "orphan");
    EXPECT_NE(app.events[2].sessionId, "parent-thread");

    settings->setValue("pluginSessionMode", "hide");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"orphan","_source":"codex",
                            "transcript_path":"/w/rollout-orphan.jsonl"})"),
              "{}");
    EXPECT_EQ(app.events.size(), 3u);
}

// --- The remote cwd filter

TEST_F(HookServerTest, ARemoteEventOutsideItsHostsFilterIsDroppedAfterItsRecord) {
    app.hosts = {{"box", "/srv/app"}};
    app.cards = {"remote:box:known"};
    startServer();
    const auto box = server->listenForRemoteHost("box", "Box");
    ASSERT_TRUE(box);
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"PreToolUse","session_id":"new","cwd":"/home/u",
                            "tool_name":"Read"})",
                        *box),
              "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"known","cwd":"/home/u"})", *box), "{}");
    EXPECT_EQ(roundTrip(R"({"hook_event_name":"Stop","session_id":"in","cwd":"/srv/app/x"})", *box), "{}");
    EXPECT_EQ(app.recentHookEvents.size(), 3u);
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0].sessionId, "remote:box:known");
    EXPECT_EQ(app.events[1].sessionId, "remote:box:in");
}

// --- Remote hosts' own sockets

TEST_F(HookServerTest, AHostsSocketMakesItsEventsThatHostsWhateverThePayloadSays) {
    startServer();
    const auto box = server->listenForRemoteHost("box", "Box");
    const auto den = server->listenForRemoteHost("den", "Den");
    ASSERT_TRUE(box && den);
    EXPECT_NE(*box, *den);
    EXPECT_EQ(server->listenForRemoteHost("box", "Big box"), box) << "a host keeps its socket";
    struct stat file {};
    ASSERT_EQ(::lstat(remoteFolder().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(box->c_str(), &file), 0);
    EXPECT_TRUE(S_ISSOCK(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    struct Case {
        const char* what;
        std::string payload;
        std::string path;
        std::string sessionId;
        std::string hostName;
    };
    const std::vector<Case> cases{
        {"no host named", R"({"hook_event_name":"Stop","session_id":"a"})", *box, "remote:box:a", "Big box"},
        {"another host claimed",
         R"({"hook_event_name":"Stop","session_id":"b","_remote_host_id":"den","_remote_host_name":"Den"})",
         *box, "remote:box:b", "Big box"},
        {"a blank host claimed", R"({"hook_event_name":"Stop","session_id":"c","_remote_host_id":" "})", *den,
         "remote:den:c", "Den"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(roundTrip(each.payload, each.path), "{}") << each.what;
    ASSERT_TRUE(pump([&] { return app.events.size() == cases.size(); }));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(app.events[index].sessionId, cases[index].sessionId) << cases[index].what;
        EXPECT_EQ(app.events[index].rawJSON["_remote_host_name"], cases[index].hostName) << cases[index].what;
    }

    server->stopListeningForRemoteHost("box");
    EXPECT_FALSE(std::filesystem::exists(*box));
    EXPECT_TRUE(std::filesystem::exists(*den));
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(*den)) << "the server's end takes the hosts' sockets with it";
}

TEST_F(HookServerTest, ALocalPayloadThatNamesARemoteHostIsDroppedAndLogged) {
    startServer();
    app.cards = {"remote:box:s1"};
    for (
        const char* payload :
        {R"({"hook_event_name":"Stop","session_id":"s1","_remote_host_id":"box"})",
         R"({"hook_event_name":"PermissionRequest","session_id":"s1","tool_name":"Bash","_remote_host_id":"box"})",
         R"({"session_id":"s1","_remote_host_id":""})"})
        EXPECT_EQ(roundTrip(payload), "{}") << payload;
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(app.held.empty());
    EXPECT_EQ(logCount("Dropped a hook payload on the local socket that names a remote host"), 3u);
}

TEST_F(HookServerTest, AHostsSocketIsRefusedInAFolderThatIsNotThisUsersAlone) {
    const testing::TemporaryDirectory elsewhere{"vidav-elsewhere"};
    const std::string link = std::string(std::getenv("HOME")) + "/linked-sockets";
    std::filesystem::create_directory_symlink(elsewhere.path(), link);
    HookServer::Options options;
    options.remoteSocketFolder = link;
    startServer(std::move(options));
    EXPECT_EQ(server->listenForRemoteHost("box", "Box"), std::unexpected(HookListenFailure::folderUnsafe));
    EXPECT_EQ(server->listenForRemoteHost(" ", "Blank"), std::unexpected(HookListenFailure::listenFailed));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST_F(HookServerTest, TheHostsSocketsLiveInTheRuntimeFolderOrBesideTheHookSocket) {
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    const testing::TemporaryDirectory runtime{"vidav-runtime"};
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_EQ(HookServer::defaultRemoteSocketFolder(), runtime.path().string() + "/vidav-remote");
    ::setenv("XDG_RUNTIME_DIR", (runtime.path() / "missing").c_str(), 1);
    const std::string socket = SocketPath::path();
    EXPECT_EQ(HookServer::defaultRemoteSocketFolder(),
              socket.substr(0, socket.rfind('/')) + "/vidav-" + std::to_string(::geteuid()) + "-remote");
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace vidav
