// The control-socket client against real peers: a scripted server on a real Unix socket, Debian's
// python3-websockets, and the real Codex app-server (npm @openai/codex 0.177.3) under a temporary CODEX_HOME.
#include "ZovirOrez/Codex/CodexControlSocketTransport.h"

#include "PeerProcess.h"
#include "TestSupport.h"
#include "ZovirOrez/Codex/CodexWebSocketCodec.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TransportState = CodexControlSocketTransport::State;
using WriteOutcome = CodexCLIWriteOutcome;
constexpr const char* kControlSuffix = "app-server-control/app-server-control.sock";
constexpr uid_t kOtherUser = 65534;

/// Polls `condition` for up to ten seconds.
template <typename Condition> bool eventuallyHolds(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

/// A listening Unix socket at `path`, with the peer it accepts, driven step by step by the test.
class ScriptedControlServer {
public:
    explicit ScriptedControlServer(const fs::path& path, mode_t mode = 0600) {
        fs::create_directories(path.parent_path());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ready_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::chmod(path.c_str(), mode) == 0 && ::listen(listener_, 4) == 0;
    }
    ~ScriptedControlServer() {
        if (peer_ >= 0)
            ::close(peer_);
        if (listener_ >= 0)
            ::close(listener_);
    }
    bool ready() const { return ready_; }
    /// Whether a client has connected and not been accepted yet.
    bool hasWaitingClient() const {
        pollfd entry{listener_, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }
    bool accept() {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, 10'000) <= 0)
            return false;
        peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }
    /// What the client has sent and nobody read yet, without waiting.
    std::string readAvailable() {
        std::string bytes;
        for (;;) {
            pollfd entry{peer_, POLLIN, 0};
            if (::poll(&entry, 1, 0) <= 0)
                return bytes;
            char buffer[65'536];
            const ssize_t got = ::read(peer_, buffer, sizeof buffer);
            if (got <= 0) {
                ended_ = true;
                return bytes;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    /// Whether the client ended the stream.
    bool ended() const { return ended_; }
    /// Answers the upgrade `request` as a WebSocket server would, followed by `after` in the same write; or,
    /// with `pieces`, in one-byte writes, each read by the client before the next.
    bool shakeHands(const std::string& request, const std::string& after = {}, bool pieces = false) {
        const std::string marker = "Sec-WebSocket-Key: ";
        const auto at = request.find(marker);
        if (at == std::string::npos)
            return false;
        const std::string key = request.substr(at + marker.size(), 24);
        const std::string reply =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            CodexWebSocketCodec::acceptValue(key) + "\r\n\r\n";
        if (!pieces)
            return send(reply + after);
        for (std::size_t i = 0; i + 1 < reply.size(); ++i)
            if (!send(reply.substr(i, 1)) || !drained())
                return false;
        return send(reply.substr(reply.size() - 1) + after);
    }
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t wrote = ::send(peer_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += static_cast<std::size_t>(wrote);
        }
        return true;
    }
    /// Whether the client has read everything sent so far (a Unix socket's send queue empties as it reads).
    bool drained() const {
        return eventuallyHolds([this] {
            int queued = -1;
            return ::ioctl(peer_, SIOCOUTQ, &queued) == 0 && queued == 0;
        });
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    bool ready_ = false;
    bool ended_ = false;
};

/// An unmasked server frame.
std::string serverFrameBytes(std::uint8_t opcode, const std::string& payload) {
    std::string frame{static_cast<char>(0x80 | opcode)};
    if (payload.size() <= 125) {
        frame += static_cast<char>(payload.size());
    } else {
        frame += '\x7E';
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xFF);
    }
    return frame + payload;
}

struct ClientFrame {
    std::uint8_t opcode;
    std::string payload;
    bool operator==(const ClientFrame&) const = default;
};

/// The complete masked frames at the front of `bytes`, unmasked.
std::vector<ClientFrame> clientFramesIn(const std::string& bytes) {
    std::vector<ClientFrame> frames;
    std::size_t at = 0;
    while (bytes.size() - at >= 6) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
        std::uint64_t length = byte(1) & 0x7F;
        std::size_t header = 2;
        if (length == 126) {
            length = (byte(2) << 8) | byte(3);
            header = 4;
        } else if (length == 127) {
            length = 0;
            for (std::size_t i = 2; i < 10; ++i)
                length = (length << 8) | byte(i);
            header = 10;
        }
        if (bytes.size() - at < header + 4 + length)
            break;
        const std::string mask = bytes.substr(at + header, 4);
        std::string payload = bytes.substr(at + header + 4, length);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        frames.push_back({static_cast<std::uint8_t>(byte(0) & 0x0F), std::move(payload)});
        at += header + 4 + length;
    }
    return frames;
}

using ControlPeerProcess = testing::PeerProcess;

class CodexControlSocketTransportTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory scratch{"vidav-ctl"};
    ManualMainQueue queue;
    IoThread io;
    std::vector<std::string> events;
    std::vector<CodexJSONRPCMessage> messages;
    std::unique_ptr<CodexControlSocketTransport> transport;

    fs::path socketPath() const { return scratch.path() / kControlSuffix; }

    void make(const fs::path& path, CodexControlSocketTransport::Options options = {}) {
        transport =
            std::make_unique<CodexControlSocketTransport>(path.string(), queue, io.context(), options);
        transport->onConnected = [this] { events.push_back("connected"); };
        transport->onEnvelope = [this](CodexJSONRPCMessage message) {
            events.push_back("envelope");
            messages.push_back(std::move(message));
        };
        transport->onClosed = [this] { events.push_back("closed"); };
    }

    template <typename Condition> bool runUntil(Condition condition) {
        return eventuallyHolds([&] {
            queue.runPending();
            return condition();
        });
    }

    bool isOpen() {
        return runUntil([&] { return transport->state() == TransportState::open; });
    }
    bool isClosed() {
        return runUntil([&] { return transport->state() == TransportState::closed; });
    }

    /// What the client sends until `enough` holds of it, running the main queue meanwhile.
    template <typename Enough> std::string readFromClient(ScriptedControlServer& server, Enough enough) {
        std::string bytes;
        runUntil([&] {
            bytes += server.readAvailable();
            return enough(bytes) || server.ended();
        });
        return bytes;
    }
    std::string upgradeRequest(ScriptedControlServer& server) {
        return readFromClient(server, [](const std::string& bytes) { return bytes.ends_with("\r\n\r\n"); });
    }

    /// Connects to `server` and completes the handshake, `after` arriving with the reply.
    void open(ScriptedControlServer& server, const std::string& after = {}, bool pieces = false) {
        ASSERT_TRUE(server.ready());
        transport->connect();
        ASSERT_TRUE(server.accept());
        const std::string request = upgradeRequest(server);
        ASSERT_TRUE(request.starts_with("GET / HTTP/1.1\r\n")) << request;
        ASSERT_TRUE(server.shakeHands(request, after, pieces));
        ASSERT_TRUE(runUntil([&] { return transport->state() != TransportState::connecting; }));
    }
};

TEST_F(CodexControlSocketTransportTest, AHandshakeInOneBytePiecesOpensAndTheFramesBehindItFollowOnConnected) {
    ScriptedControlServer server(socketPath());
    make(socketPath());
    const std::string frames =
        serverFrameBytes(1, R"({"method":"turn/started"})") + serverFrameBytes(1, R"({"id":1,"result":{}})");
    open(server, frames, true);
    ASSERT_TRUE(runUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "envelope", "envelope"}));
    EXPECT_EQ(messages[0].kind, CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Notification{"turn/started"}));
    EXPECT_EQ(messages[1].kind,
              CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Response{CodexRequestID::integer(1)}));
}

TEST_F(CodexControlSocketTransportTest, ClosingInOnConnectedDropsTheFramesThatCameWithTheHandshake) {
    ScriptedControlServer server(socketPath());
    make(socketPath());
    transport->onConnected = [this] {
        events.push_back("connected");
        transport->close();
    };
    open(server, serverFrameBytes(1, R"({"method":"turn/started"})"));
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "closed"}));
    // The peer sees an empty close frame, then the end of the stream.
    const std::string rest = readFromClient(server, [](const std::string&) { return false; });
    EXPECT_EQ(clientFramesIn(rest), (std::vector<ClientFrame>{{8, ""}}));
    EXPECT_TRUE(server.ended());
}

TEST_F(CodexControlSocketTransportTest, AHandshakeReplyOf16384BytesWithoutTheBlankLineWaitsAndOneMoreCloses) {
    ScriptedControlServer server(socketPath());
    make(socketPath());
    transport->connect();
    ASSERT_TRUE(server.accept());
    upgradeRequest(server);
    std::string reply = "HTTP/1.1 101 Switching Protocols\r\n";
    while (reply.size() < CodexControlSocketTransport::maxHandshakeBytes)
        reply += "X-Pad: " +
                 std::string(
                     std::min<std::size_t>(60, CodexControlSocketTransport::maxHandshakeBytes - reply.size()),
                     'p') +
                 "\r\n";
    reply.resize(CodexControlSocketTransport::maxHandshakeBytes);
    ASSERT_TRUE(server.send(reply));
    ASSERT_TRUE(server.drained());
    queue.runPending();
    EXPECT_EQ(transport->state(), TransportState::connecting);
    ASSERT_TRUE(server.send("p"));
    ASSERT_TRUE(isClosed());
    EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
}

TEST_F(CodexControlSocketTransportTest, ClosingInOnEnvelopeDropsTheChunksLaterMessages) {
    ScriptedControlServer server(socketPath());
    make(socketPath());
    transport->onEnvelope = [this](CodexJSONRPCMessage message) {
        messages.push_back(std::move(message));
        transport->close();
    };
    open(server);
    ASSERT_TRUE(server.send(serverFrameBytes(1, R"({"method":"a"})") +
                            serverFrameBytes(1, R"({"method":"b"})") +
                            serverFrameBytes(1, R"({"method":"c"})")));
    ASSERT_TRUE(isClosed());
    queue.runPending();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "closed"}));
}

TEST_F(CodexControlSocketTransportTest, APingIsAnsweredWithTheSamePayloadAndThePeersCloseWithAnEmptyOne) {
    ScriptedControlServer server(socketPath());
    make(socketPath());
    open(server);
    const std::string payload(125, 'q');
    ASSERT_TRUE(server.send(serverFrameBytes(9, payload)));
    const std::string pong =
        readFromClient(server, [](const std::string& bytes) { return !clientFramesIn(bytes).empty(); });
    EXPECT_EQ(clientFramesIn(pong), (std::vector<ClientFrame>{{10, payload}}));
    EXPECT_TRUE(messages.empty());

    ASSERT_TRUE(server.send(serverFrameBytes(8, std::string("\x03\xE8", 2))));
    ASSERT_TRUE(isClosed());
    const std::string reply = readFromClient(server, [](const std::string&) { return false; });
    EXPECT_EQ(clientFramesIn(reply), (std::vector<ClientFrame>{{8, ""}}));
    EXPECT_TRUE(server.ended());
    queue.runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "closed"}));
}

TEST_F(CodexControlSocketTransportTest, SendingBeforeTheHandshakeFailsAtOnceAndCloseTwiceReportsOnce) {
    ScriptedControlServer server(socketPath());
    make(socketPath());
    const AnyCodableLike::Object note{{"method", AnyCodableLike::string("initialized")}};
    std::vector<WriteOutcome> outcomes;
    transport->sendEnvelope(note, [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    EXPECT_EQ(outcomes, std::vector<WriteOutcome>{WriteOutcome::failedBeforeWrite});
    transport->connect();
    ASSERT_TRUE(server.accept());
    transport->sendEnvelope(note, [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    EXPECT_EQ(outcomes,
              (std::vector<WriteOutcome>{WriteOutcome::failedBeforeWrite, WriteOutcome::failedBeforeWrite}));
    transport->close();
    transport->close();
    queue.runPending();
    EXPECT_EQ(events, std::vector<std::string>{"closed"});
}

TEST_F(CodexControlSocketTransportTest, AWrittenEnvelopeArrivesAsOneMaskedTextFrame) {
    ScriptedControlServer server(socketPath());
    make(socketPath());
    open(server);
    std::vector<WriteOutcome> outcomes;
    transport->sendEnvelope(
        {{"id", AnyCodableLike::integer(1)}, {"method", AnyCodableLike::string("initialize")}},
        [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    EXPECT_TRUE(outcomes.empty());
    const std::string bytes =
        readFromClient(server, [](const std::string& read) { return !clientFramesIn(read).empty(); });
    EXPECT_EQ(clientFramesIn(bytes), (std::vector<ClientFrame>{{1, R"({"id":1,"method":"initialize"})"}}));
    ASSERT_TRUE(runUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<WriteOutcome>{WriteOutcome::written});
}

TEST_F(CodexControlSocketTransportTest, APeerThatStopsReadingEndsABigWriteUncertainAndCloses) {
    ScriptedControlServer server(socketPath());
    CodexControlSocketTransport::Options options;
    options.writeDeadline = 200ms;
    make(socketPath(), options);
    open(server);
    std::vector<WriteOutcome> outcomes;
    const AnyCodableLike::Object big{{"method", AnyCodableLike::string("big")},
                                     {"params", AnyCodableLike::string(std::string(8'000'000, 'b'))}};
    transport->sendEnvelope(big, [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    transport->sendEnvelope(big, [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(
        runUntil([&] { return outcomes.size() == 2 && transport->state() == TransportState::closed; }));
    // The first went out in part; the second never started.
    EXPECT_EQ(outcomes,
              (std::vector<WriteOutcome>{WriteOutcome::deliveryUncertain, WriteOutcome::failedBeforeWrite}));
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "closed"}));
}

TEST_F(CodexControlSocketTransportTest, APathOf103BytesIsTriedAnd104ClosesAtOnce) {
    const std::size_t base = scratch.path().string().size() + 1 + std::string_view(kControlSuffix).size() + 1;
    ASSERT_LT(base, 100u);
    const fs::path exact = scratch.path() / std::string(103 - base, 'd') / kControlSuffix;
    ASSERT_EQ(exact.string().size(), 103u);
    ScriptedControlServer server(exact);
    make(exact);
    open(server);
    EXPECT_EQ(transport->state(), TransportState::open);

    const fs::path longer = scratch.path() / std::string(104 - base, 'd') / kControlSuffix;
    ASSERT_EQ(longer.string().size(), 104u);
    make(longer);
    transport->connect();
    EXPECT_EQ(transport->state(), TransportState::closed);
    EXPECT_EQ(events.back(), "closed");
    make(scratch.path() / "app-server-control/other.sock");
    transport->connect();
    EXPECT_EQ(transport->state(), TransportState::closed);
}

TEST_F(CodexControlSocketTransportTest, TheSocketFileAndLinksToItAreCheckedBeforeAnyConnect) {
    const bool root = ::getuid() == 0;
    // Each case builds its own layout under a fresh folder and names the listener the link should reach.
    struct Layout {
        const char* name;
        bool connects;
        std::function<fs::path(const fs::path& home, const fs::path& daemon)>
            build; // returns the listener path
        mode_t socketMode = 0600;
        bool otherOwner = false;
    };
    const auto linkTo = [](const fs::path& home, const fs::path& target) {
        fs::create_directories((home / kControlSuffix).parent_path());
        fs::create_symlink(target, home / kControlSuffix);
    };
    const std::vector<Layout> layouts = {
        {"a socket of ours, 0600", true,
         [](const fs::path& home, const fs::path&) { return home / kControlSuffix; }},
        {"a socket of mode 0644", false,
         [](const fs::path& home, const fs::path&) { return home / kControlSuffix; }, 0644},
        {"another owner's socket", false,
         [](const fs::path& home, const fs::path&) { return home / kControlSuffix; }, 0600, true},
        {"a link to a 0600 socket of ours in a 0700 folder", true,
         [&](const fs::path& home, const fs::path& daemon) {
             linkTo(home, daemon / "s");
             return daemon / "s";
         }},
        {"a relative link", true,
         [&](const fs::path& home, const fs::path& daemon) {
             linkTo(home, fs::relative(daemon / "s", (home / kControlSuffix).parent_path()));
             return daemon / "s";
         }},
        {"a target folder writable by the group", false,
         [&](const fs::path& home, const fs::path& daemon) {
             linkTo(home, daemon / "s");
             fs::permissions(daemon, fs::perms(0720));
             return daemon / "s";
         }},
        {"a target folder writable by others", false,
         [&](const fs::path& home, const fs::path& daemon) {
             linkTo(home, daemon / "s");
             fs::permissions(daemon, fs::perms(0702));
             return daemon / "s";
         }},
        {"a target of mode 0644", false,
         [&](const fs::path& home, const fs::path& daemon) {
             linkTo(home, daemon / "s");
             return daemon / "s";
         },
         0644},
        {"another owner's target", false,
         [&](const fs::path& home, const fs::path& daemon) {
             linkTo(home, daemon / "s");
             return daemon / "s";
         },
         0600, true},
        {"a link whose own folder others may write", false,
         [&](const fs::path& home, const fs::path& daemon) {
             linkTo(home, daemon / "s");
             fs::permissions((home / kControlSuffix).parent_path(), fs::perms(0757));
             return daemon / "s";
         }},
        {"a chain of links", false,
         [&](const fs::path& home, const fs::path& daemon) {
             fs::create_symlink(daemon / "s", daemon / "hop");
             linkTo(home, daemon / "hop");
             return daemon / "s";
         }},
        {"a target past 103 bytes", false,
         [&](const fs::path& home, const fs::path& daemon) {
             // The target is 104 bytes: one past what the address holds with its NUL.
             const fs::path deep = daemon / std::string(104 - daemon.string().size() - 3, 'l');
             fs::create_directories(deep);
             fs::permissions(deep, fs::perms(0700));
             linkTo(home, deep / "s");
             return deep / "s";
         }},
        {"a regular file", false,
         [&](const fs::path& home, const fs::path& daemon) {
             fs::create_directories((home / kControlSuffix).parent_path());
             testing::writeFile(home / kControlSuffix, "");
             ::chmod((home / kControlSuffix).c_str(), 0600);
             return daemon / "s";
         }},
    };
    int index = 0;
    for (const auto& layout : layouts) {
        if (layout.otherOwner && !root)
            continue;
        const fs::path home = scratch.path() / ("h" + std::to_string(index));
        const fs::path daemon = scratch.path() / ("d" + std::to_string(index++));
        fs::create_directories(daemon);
        fs::permissions(daemon, fs::perms(0700));
        const fs::path listenerPath = layout.build(home, daemon);
        ScriptedControlServer server(listenerPath, layout.socketMode);
        ASSERT_TRUE(server.ready()) << layout.name;
        if (layout.otherOwner) {
            ASSERT_EQ(::lchown(listenerPath.c_str(), kOtherUser, kOtherUser), 0);
        }
        events.clear();
        make(home / kControlSuffix);
        transport->connect();
        if (layout.connects) {
            ASSERT_TRUE(server.accept()) << layout.name;
            EXPECT_EQ(transport->state(), TransportState::connecting) << layout.name;
        } else {
            ASSERT_TRUE(isClosed()) << layout.name;
            EXPECT_FALSE(server.hasWaitingClient()) << layout.name;
            EXPECT_EQ(events, std::vector<std::string>{"closed"}) << layout.name;
        }
        transport.reset();
    }
}

TEST_F(CodexControlSocketTransportTest, APeerOfAnotherUserIsRefusedAfterTheConnect) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to listen as another user";
    }
    // The socket file is ours and 0600, but the process listening on it runs as another user, as if it had
    // been swapped in between the check and the connect.
    fs::create_directories(socketPath().parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath().string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls here: the parent has other threads.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(address.sun_path, 0600) != 0 || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::listen(listener, 4) != 0)
            ::_exit(1);
        char byte = 'r';
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    make(socketPath());
    transport->connect();
    EXPECT_TRUE(isClosed());
    EXPECT_EQ(events, std::vector<std::string>{"closed"});
    ::close(ready[1]);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST_F(CodexControlSocketTransportTest, PythonWebsocketsServerEchoesPingsAndCloses) {
    const fs::path script = scratch.path() / "server.py";
    testing::writeFile(script, R"(import asyncio, json, os, sys
import websockets

async def handler(ws, *rest):
    async for text in ws:
        message = json.loads(text)
        if message.get("method") == "ping-me":
            waiter = await ws.ping(b"p" * 125)
            await waiter
            await ws.send(json.dumps({"method": "ponged"}))
        elif message.get("method") == "close-me":
            await ws.close()
        else:
            await ws.send(json.dumps({"id": message["id"], "result": {"echo": message}}))

async def main():
    path = sys.argv[1]
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    async with websockets.unix_serve(handler, path):
        os.chmod(path, 0o600)
        open(sys.argv[2], "w").close()
        await asyncio.Future()

asyncio.run(main())
)");
    const fs::path ready = scratch.path() / "ready";
    ControlPeerProcess python({"/usr/bin/python3", script.string(), socketPath().string(), ready.string()},
                              {}, scratch.path() / "python.log");
    ASSERT_GT(python.pid(), 0);
    if (!eventuallyHolds([&] { return fs::exists(ready); })) {
        const std::string log = testing::readFile(scratch.path() / "python.log");
        if (log.find("No module named 'websockets'") != std::string::npos) {
            GTEST_SKIP() << "python3-websockets is not installed (scripts/install-deps --test)";
        }
        FAIL() << log;
    }
    make(socketPath());
    transport->connect();
    ASSERT_TRUE(isOpen());
    std::vector<WriteOutcome> outcomes;
    transport->sendEnvelope({{"id", AnyCodableLike::string("e-1")},
                             {"method", AnyCodableLike::string("echo")},
                             {"params", AnyCodableLike::object({{"flag", AnyCodableLike::boolean(false)}})}},
                            [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0].kind,
              CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Response{CodexRequestID::string("e-1")}));
    const auto* echo = messages[0].raw.at("result").member("echo");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->member("jsonrpc"), nullptr);
    EXPECT_EQ(*echo->member("params")->member("flag"), AnyCodableLike::boolean(false));

    // websockets waits for our pong before it answers.
    transport->sendEnvelope(
        {{"id", AnyCodableLike::integer(2)}, {"method", AnyCodableLike::string("ping-me")}},
        [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(runUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1].kind, CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Notification{"ponged"}));

    transport->sendEnvelope(
        {{"id", AnyCodableLike::integer(3)}, {"method", AnyCodableLike::string("close-me")}},
        [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(isClosed());
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes, (std::vector<WriteOutcome>(3, WriteOutcome::written)));
    queue.runPending();
    EXPECT_EQ(std::count(events.begin(), events.end(), "closed"), 1);
}

TEST_F(CodexControlSocketTransportTest, TheRealCodexAppServerAnswersOverItsOwnLink) {
    std::string failure;
    const auto peer =
        testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
    if (!peer) {
        GTEST_SKIP() << "the real Codex is not in the peers' cache: " << failure;
    }
    const fs::path codexHome = scratch.path() / "ch";
    fs::create_directories(codexHome);
    ControlPeerProcess codex(
        {(*peer / "node_modules/.bin/codex").string(), "app-server", "--listen", "unix://"},
        {"CODEX_HOME=" + codexHome.string(), "OPENAI_BASE_URL=http://127.0.0.1:9/v1"},
        scratch.path() / "codex.log");
    ASSERT_GT(codex.pid(), 0);
    const fs::path link = codexHome / kControlSuffix;
    ASSERT_TRUE(eventuallyHolds([&] {
        return CodexControlSocketTransport::connectableSocket(link.string()).has_value();
    })) << testing::readFile(scratch.path() / "codex.log");
    EXPECT_TRUE(fs::is_symlink(link));

    make(link);
    transport->connect();
    ASSERT_TRUE(isOpen());
    transport->sendEnvelope(
        {{"id", AnyCodableLike::integer(1)},
         {"method", AnyCodableLike::string("initialize")},
         {"params", AnyCodableLike::object(
                        {{"clientInfo",
                          AnyCodableLike::object({{"name", AnyCodableLike::string("quillmere_cli_questions")},
                                                  {"version", AnyCodableLike::string("1")}})},
                         {"capabilities",
                          AnyCodableLike::object({{"experimentalApi", AnyCodableLike::boolean(true)}})}})}},
        [](WriteOutcome) {});
    ASSERT_TRUE(runUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].kind,
              CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Response{CodexRequestID::integer(1)}));
    transport->sendEnvelope({{"method", AnyCodableLike::string("initialized")}}, [](WriteOutcome) {});
    transport->sendEnvelope({{"id", AnyCodableLike::integer(2)},
                             {"method", AnyCodableLike::string("thread/loaded/list")},
                             {"params", AnyCodableLike::object({})}},
                            [](WriteOutcome) {});
    const auto listed = [&] {
        return std::find_if(messages.begin(), messages.end(), [](const CodexJSONRPCMessage& message) {
            return message.kind ==
                   CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Response{CodexRequestID::integer(2)});
        });
    };
    ASSERT_TRUE(runUntil([&] { return listed() != messages.end(); }));
    EXPECT_EQ(listed()->raw.at("result"), AnyCodableLike::object({{"data", AnyCodableLike::array({})},
                                                                  {"nextCursor", AnyCodableLike::null()}}));
    transport->close();
    EXPECT_EQ(std::count(events.begin(), events.end(), "closed"), 1);
}

} // namespace
} // namespace vidav
