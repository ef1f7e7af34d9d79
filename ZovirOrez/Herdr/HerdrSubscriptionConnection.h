// One long-lived connection to herdr's control socket: it writes one request line, then hands every JSON
// object line herdr streams back to a handler until the stream ends, a read fails, an unterminated line
// grows too large or its owner stops it, and then says why it closed, once.
#pragma once

#include "ZovirOrez/Support/JSONValueFwd.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace asio {
class io_context;
}

namespace vidav {

class HerdrSubscriptionReader;

/// The socket is read on the I/O thread, one strand per connection: framing, parsing, the line handler and
/// the close handler all run there, never under the connection's lock. A connection is used once.
class HerdrSubscriptionConnection final : public std::enable_shared_from_this<HerdrSubscriptionConnection> {
public:
    enum class State { idle, running, closed };
    enum class CloseReason { stopped, endOfStream, readFailed, frameTooLarge };

    using LineHandler = std::function<void(const JSONValue&)>;
    using CloseHandler = std::function<void(CloseReason)>;

    /// The scratch buffer of one read.
    static constexpr std::size_t readChunkBytes = 16'384;
    /// The longest unterminated line kept; one byte more closes with `frameTooLarge`.
    static constexpr std::size_t maximumFrameBytes = 8'388'608;
    /// Storage an emptied buffer keeps; more is given back.
    static constexpr std::size_t keptBufferBytes = 65'536;

    /// None for an empty path or one whose bytes do not fit a socket address (104 or more).
    static std::shared_ptr<HerdrSubscriptionConnection> make(asio::io_context& io, std::string socketPath,
                                                             double handshakeTimeout);
    /// Closes the socket without reporting the close.
    ~HerdrSubscriptionConnection();
    HerdrSubscriptionConnection(const HerdrSubscriptionConnection&) = delete;
    HerdrSubscriptionConnection& operator=(const HerdrSubscriptionConnection&) = delete;

    /// Connects, writes `request` as one compact line and starts reading, blocking the caller for at most
    /// about the handshake time-out. Only an idle connection starts; a failed start leaves it idle, its
    /// socket closed, and never calls a handler. Any thread.
    bool start(const JSONValue& request, LineHandler onLine, CloseHandler onClose);
    /// While running: no line is delivered once this returns, and the close is later reported as
    /// `stopped` (or the reason recorded just before). Otherwise nothing. Any thread, any number of times.
    void stop();

    State state() const;
    const std::string& path() const { return path_; }

private:
    friend class HerdrSubscriptionReader;

    HerdrSubscriptionConnection(asio::io_context& io, std::string path, double handshakeTimeout);

    /// Hands one frame to the line handler; false once the connection no longer runs.
    bool deliver(std::string_view frame);
    /// The first reason recorded stays.
    void record(CloseReason reason);
    /// Reports the close once, after the socket is closed.
    void finish();

    asio::io_context& io_;
    const std::string path_;
    const double handshakeTimeout_;

    /// Held while a line is handed over, so `stop` returns only once no handler call is under way; a
    /// handler may itself stop the connection.
    std::recursive_mutex deliveryLock_;
    mutable std::mutex lock_;
    State state_ = State::idle;
    bool notifiedClose_ = false;
    std::shared_ptr<HerdrSubscriptionReader> reader_;
    std::shared_ptr<const LineHandler> lineHandler_;
    CloseHandler closeHandler_;
    std::optional<CloseReason> closeReason_;
};

} // namespace vidav
