// The client of Codex's control socket: a WebSocket over the Unix-domain socket
// "<Codex home>/app-server-control/app-server-control.sock", one JSON-RPC message per text frame.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"
#include "ZovirOrez/Codex/CodexCLIWriteOutcome.h"
#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"
#include "ZovirOrez/Codex/CodexWebSocketDecoder.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace asio {
class io_context;
}

namespace vidav {

/// What the question coordinator uses of a connection. Everything runs on the main thread, callbacks too.
class CodexControlSocketTransporting {
public:
    virtual ~CodexControlSocketTransporting() = default;

    /// Once, when the handshake has succeeded.
    std::function<void()> onConnected;
    /// Every message received.
    std::function<void(CodexJSONRPCMessage)> onEnvelope;
    /// Once, when the connection has ended, whoever ended it.
    std::function<void()> onClosed;

    virtual void connect() = 0;
    virtual void close() = 0;
    /// Writes `message` exactly as given, as one text frame; `completion` learns what became of it.
    virtual void sendEnvelope(const AnyCodableLike::Object& message,
                              std::function<void(CodexCLIWriteOutcome)> completion) = 0;
};

class CodexControlSocketWorker;

/// One connection attempt; a transport is used once. Protocol errors never leave it: each ends the
/// connection, which `onClosed` reports. The socket itself lives on the I/O thread
/// (`CodexControlSocketWorker`, one strand); bytes and ends cross to the main thread as posted work that does
/// nothing once the transport is gone.
class CodexControlSocketTransport final : public CodexControlSocketTransporting {
public:
    enum class State { idle, connecting, open, closed };

    struct Options {
        /// From `connect()` to the end of the handshake.
        Duration connectDeadline = std::chrono::seconds{5};
        /// For each frame to be taken by the socket.
        Duration writeDeadline = std::chrono::seconds{5};
    };

    /// The largest frame payload and message, both ways.
    static constexpr std::size_t maxMessageBytes = 8'388'608;
    /// The longest handshake reply, blank line included.
    static constexpr std::size_t maxHandshakeBytes = 16'384;
    /// The longest socket path a Unix-domain address holds with its terminating NUL.
    static constexpr std::size_t maxPathBytes = 103;
    static constexpr std::string_view socketSuffix = "/app-server-control/app-server-control.sock";

    CodexControlSocketTransport(std::string socketPath, MainQueue& mainQueue, asio::io_context& io,
                                Options options);
    CodexControlSocketTransport(std::string socketPath, MainQueue& mainQueue, asio::io_context& io)
        : CodexControlSocketTransport(std::move(socketPath), mainQueue, io, Options{}) {}
    ~CodexControlSocketTransport() override;
    CodexControlSocketTransport(const CodexControlSocketTransport&) = delete;
    CodexControlSocketTransport& operator=(const CodexControlSocketTransport&) = delete;

    /// Starts the one attempt; nothing unless idle. A path without the control socket's suffix, with a NUL
    /// or longer than `maxPathBytes` closes at once.
    void connect() override;
    /// Ends the connection (an open one with an empty close frame) and calls `onClosed` before returning;
    /// nothing once closed.
    void close() override;
    /// `failedBeforeWrite` at once, inside the call, unless open or when the message cannot be framed;
    /// otherwise the outcome arrives later on the main queue.
    void sendEnvelope(const AnyCodableLike::Object& message,
                      std::function<void(CodexCLIWriteOutcome)> completion) override;

    State state() const { return state_; }

    /// The socket to connect to for `path`, checked as it stands now: `path` itself when it is a socket of
    /// ours with mode exactly 0600; or, when `path` is a link of ours in a folder of ours that others may not
    /// write, its target when that is a socket of ours with mode 0600 in a folder of ours that neither group
    /// nor others may write, at most `maxPathBytes` long. A chain of links, or anything else, is absent.
    static std::optional<std::string> connectableSocket(const std::string& path);

private:
    void received(std::string bytes);
    void receivedFrames(std::string_view bytes);
    /// Writes a frame through the worker and closes when it is not written whole.
    void writeOrClose(std::string frame);
    /// Posts `task` to the main queue, to run only while this transport exists.
    std::function<void(std::function<void()>)> poster();

    std::string socketPath_;
    MainQueue& mainQueue_;
    asio::io_context& io_;
    Options options_;
    State state_ = State::idle;
    std::shared_ptr<CodexControlSocketWorker> worker_;
    std::string upgrade_;
    CodexWebSocketDecoder decoder_{maxMessageBytes};
    std::string key_;
    CancelHandle deadline_;
    /// Work posted to the main queue holds this weakly and does nothing once the transport is gone.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace vidav
