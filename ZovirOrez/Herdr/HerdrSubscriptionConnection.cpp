#include "ZovirOrez/Herdr/HerdrSubscriptionConnection.h"

#include "ZovirOrez/Herdr/HerdrSocketDiscovery.h"
#include "ZovirOrez/Herdr/HerdrSocketWire.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <array>

namespace vidav {

/// The socket and its unread bytes, touched only on the connection's strand. It holds the connection
/// weakly: once the connection is gone it only closes the socket.
class HerdrSubscriptionReader : public std::enable_shared_from_this<HerdrSubscriptionReader> {
public:
    using Protocol = asio::local::stream_protocol;
    using Reason = HerdrSubscriptionConnection::CloseReason;

    HerdrSubscriptionReader(asio::io_context& io, std::weak_ptr<HerdrSubscriptionConnection> owner)
        : strand_(asio::make_strand(io)), socket_(strand_), owner_(std::move(owner)) {}

    bool adopt(int fd) {
        std::error_code error;
        socket_.assign(Protocol(), fd, error);
        if (!error)
            socket_.non_blocking(true, error);
        return !error;
    }

    void arm() {
        asio::post(strand_, [self = shared_from_this()] { self->waitForBytes(); });
    }

    /// Closes the socket and reports the close to a connection that still exists.
    void cancel() {
        asio::post(strand_, [self = shared_from_this()] { self->cancelOnStrand(); });
    }

    /// Closes the socket; nothing is reported.
    void release() {
        asio::post(strand_, [self = shared_from_this()] { self->closeSocket(); });
    }

private:
    void waitForBytes() {
        if (closed_)
            return;
        socket_.async_wait(Protocol::socket::wait_read,
                           asio::bind_executor(strand_, [self = shared_from_this()](std::error_code error) {
                               if (!error && !self->closed_)
                                   self->drain();
                           }));
    }

    void drain() {
        const auto owner = owner_.lock();
        if (!owner)
            return closeSocket();
        for (;;) {
            std::error_code error;
            const std::size_t count = socket_.read_some(asio::buffer(scratch_), error);
            if (count > 0) {
                buffer_.append(scratch_.data(), count);
                if (!deliverCompleteLines(*owner))
                    return;
                if (buffer_.size() > HerdrSubscriptionConnection::maximumFrameBytes) {
                    emptyBuffer();
                    owner->record(Reason::frameTooLarge);
                    return cancelOnStrand();
                }
                continue;
            }
            if (error == asio::error::eof) {
                deliverResidualFrame(*owner);
                owner->record(Reason::endOfStream);
                return cancelOnStrand();
            }
            if (error == asio::error::interrupted)
                continue;
            if (error == asio::error::would_block || error == asio::error::try_again)
                return waitForBytes();
            emptyBuffer();
            owner->record(Reason::readFailed);
            return cancelOnStrand();
        }
    }

    /// Delivers every complete line at the front of the buffer; false once delivery must stop.
    bool deliverCompleteLines(HerdrSubscriptionConnection& owner) {
        std::size_t start = 0;
        bool running = true;
        for (;;) {
            const std::size_t feed = buffer_.find('\n', start + scanned_);
            if (feed == std::string::npos)
                break;
            const std::string_view frame(buffer_.data() + start, feed - start);
            start = feed + 1;
            scanned_ = 0;
            if (!owner.deliver(frame)) {
                running = false;
                break;
            }
        }
        buffer_.erase(0, start);
        if (!running)
            return false;
        scanned_ = buffer_.size();
        if (buffer_.empty() && buffer_.capacity() > HerdrSubscriptionConnection::keptBufferBytes)
            std::string().swap(buffer_);
        return true;
    }

    void deliverResidualFrame(HerdrSubscriptionConnection& owner) {
        if (buffer_.empty())
            return;
        const std::string frame = std::move(buffer_);
        emptyBuffer();
        owner.deliver(frame);
    }

    void emptyBuffer() {
        std::string().swap(buffer_);
        scanned_ = 0;
    }

    void closeSocket() {
        closed_ = true;
        std::error_code ignored;
        socket_.close(ignored);
    }

    void cancelOnStrand() {
        if (closed_)
            return;
        closeSocket();
        emptyBuffer();
        if (const auto owner = owner_.lock())
            owner->finish();
    }

    asio::strand<asio::io_context::executor_type> strand_;
    Protocol::socket socket_;
    std::weak_ptr<HerdrSubscriptionConnection> owner_;
    std::array<char, HerdrSubscriptionConnection::readChunkBytes> scratch_{};
    std::string buffer_;
    /// Leading bytes of the buffer already searched for a line feed without finding one.
    std::size_t scanned_ = 0;
    bool closed_ = false;
};

std::shared_ptr<HerdrSubscriptionConnection>
HerdrSubscriptionConnection::make(asio::io_context& io, std::string socketPath, double handshakeTimeout) {
    if (socketPath.empty() || socketPath.size() > HerdrSocketDiscovery::maximumPathBytes)
        return nullptr;
    return std::shared_ptr<HerdrSubscriptionConnection>(
        new HerdrSubscriptionConnection(io, std::move(socketPath), handshakeTimeout));
}

HerdrSubscriptionConnection::HerdrSubscriptionConnection(asio::io_context& io, std::string path,
                                                         double handshakeTimeout)
    : io_(io), path_(std::move(path)), handshakeTimeout_(handshakeTimeout) {}

HerdrSubscriptionConnection::~HerdrSubscriptionConnection() {
    if (reader_)
        reader_->release();
}

bool HerdrSubscriptionConnection::start(const JSONValue& request, LineHandler onLine, CloseHandler onClose) {
    const std::string line = compactJSON(request) + '\n';
    const std::lock_guard guard(lock_);
    if (state_ != State::idle)
        return false;
    const auto deadline = herdrwire::deadlineIn(handshakeTimeout_);
    auto connected = herdrwire::connectUnixSocket(path_, deadline);
    if (!connected)
        return false;
    herdrwire::SocketHandle socket(*connected);
    if (!herdrwire::writeAll(socket.get(), line, deadline))
        return false;
    auto reader = std::make_shared<HerdrSubscriptionReader>(io_, weak_from_this());
    if (!reader->adopt(socket.get()))
        return false;
    socket.release();
    reader_ = reader;
    lineHandler_ = std::make_shared<const LineHandler>(std::move(onLine));
    closeHandler_ = std::move(onClose);
    state_ = State::running;
    reader->arm();
    return true;
}

void HerdrSubscriptionConnection::stop() {
    std::shared_ptr<HerdrSubscriptionReader> reader;
    {
        const std::lock_guard guard(lock_);
        if (state_ != State::running)
            return;
        state_ = State::closed;
        if (!closeReason_)
            closeReason_ = CloseReason::stopped;
        reader = reader_;
    }
    // A line being handed over now finishes first; every later one sees the connection closed.
    { const std::lock_guard delivering(deliveryLock_); }
    reader->cancel();
}

HerdrSubscriptionConnection::State HerdrSubscriptionConnection::state() const {
    const std::lock_guard guard(lock_);
    return state_;
}

bool HerdrSubscriptionConnection::deliver(std::string_view frame) {
    auto parsed = parseJSON(frame);
    const std::lock_guard delivering(deliveryLock_);
    std::shared_ptr<const LineHandler> handler;
    {
        const std::lock_guard guard(lock_);
        if (state_ != State::running || !lineHandler_)
            return false;
        handler = lineHandler_;
    }
    if (parsed && parsed->is_object() && *handler)
        (*handler)(*parsed);
    return true;
}

void HerdrSubscriptionConnection::record(CloseReason reason) {
    const std::lock_guard guard(lock_);
    if (!closeReason_)
        closeReason_ = reason;
}

void HerdrSubscriptionConnection::finish() {
    CloseHandler handler;
    CloseReason reason = CloseReason::endOfStream;
    {
        const std::lock_guard guard(lock_);
        state_ = State::closed;
        if (notifiedClose_)
            return;
        notifiedClose_ = true;
        handler = std::move(closeHandler_);
        closeHandler_ = nullptr;
        lineHandler_.reset();
        reason = closeReason_.value_or(CloseReason::endOfStream);
    }
    if (handler)
        handler(reason);
}

} // namespace vidav
