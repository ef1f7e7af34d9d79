#include "ZovirOrez/Codex/CodexControlSocketTransport.h"

#include "ZovirOrez/Codex/CodexControlJSONCodec.h"
#include "ZovirOrez/Codex/CodexWebSocketCodec.h"
#include "ZovirOrez/Platform/SocketPeer.h"
#include "ZovirOrez/Support/Base64.h"
#include "ZovirOrez/Support/UUID.h"

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include <array>
#include <deque>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav {

/// The socket's owner on the I/O thread: every step runs on one strand, so the connect, the reads, the
/// writes and the end never overlap; the socket object closes the descriptor, once. Sends never raise
/// SIGPIPE: Asio passes MSG_NOSIGNAL on Linux.
class CodexControlSocketWorker : public std::enable_shared_from_this<CodexControlSocketWorker> {
public:
    using Protocol = asio::local::stream_protocol;

    CodexControlSocketWorker(asio::io_context& io, std::string path, Duration writeDeadline)
        : strand_(asio::make_strand(io)), socket_(strand_), writeTimer_(strand_), path_(std::move(path)),
          writeDeadline_(writeDeadline) {}

    /// Set before `connect`, called on the strand.
    std::function<void(std::string)> onBytes;
    std::function<void()> onClose;

    void connect(std::function<void(bool)> completion) {
        asio::post(strand_, [self = shared_from_this(), completion = std::move(completion)]() mutable {
            self->startConnect(std::move(completion));
        });
    }

    void write(std::string bytes, std::function<void(CodexCLIWriteOutcome)> completion) {
        asio::post(strand_, [self = shared_from_this(), bytes = std::move(bytes),
                             completion = std::move(completion)]() mutable {
            if (self->closed_) {
                completion(CodexCLIWriteOutcome::failedBeforeWrite);
                return;
            }
            self->writes_.push_back({std::move(bytes), std::move(completion)});
            if (!self->writing_)
                self->startNextWrite();
        });
    }

    /// Ends the worker once the frames written before this call have gone out (or failed).
    void close() {
        asio::post(strand_, [self = shared_from_this()] {
            if (self->writing_)
                self->finishWhenWritten_ = true;
            else
                self->finish();
        });
    }

private:
    struct PendingWrite {
        std::string bytes;
        std::function<void(CodexCLIWriteOutcome)> completion;
    };

    void startConnect(std::function<void(bool)> completion) {
        const auto fail = [this, &completion] {
            completion(false);
            finish();
        };
        if (closed_)
            return completion(false);
        const auto target = CodexControlSocketTransport::connectableSocket(path_);
        if (!target)
            return fail();
        // Close-on-exec from the start: children are spawned from other threads at any time.
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return fail();
        std::error_code error;
        socket_.assign(Protocol(), descriptor, error);
        if (error) {
            ::close(descriptor);
            return fail();
        }
        socket_.async_connect(
            Protocol::endpoint(*target),
            asio::bind_executor(strand_, [self = shared_from_this(),
                                          completion = std::move(completion)](std::error_code connected) {
                // The file was checked before the connect; whoever answered must be us too, or another user
                // who swapped the socket in between would read the answers.
                if (connected || self->closed_ || !socketPeerIsOurUser(self->socket_.native_handle())) {
                    completion(false);
                    self->finish();
                    return;
                }
                completion(true);
                self->readMore();
            }));
    }

    void readMore() {
        socket_.async_read_some(asio::buffer(readBuffer_),
                                asio::bind_executor(strand_, [self = shared_from_this()](
                                                                 std::error_code error, std::size_t count) {
                                    if (self->closed_)
                                        return;
                                    if (count > 0 && self->onBytes)
                                        self->onBytes(std::string(self->readBuffer_.data(), count));
                                    if (error)
                                        return self->finish();
                                    self->readMore();
                                }));
    }

    void startNextWrite() {
        if (writes_.empty()) {
            if (finishWhenWritten_)
                finish();
            return;
        }
        writing_ = true;
        const std::uint64_t sequence = ++writeSequence_;
        writeTimer_.expires_after(writeDeadline_);
        writeTimer_.async_wait(
            asio::bind_executor(strand_, [self = shared_from_this(), sequence](std::error_code error) {
                // A peer that stops reading: give up on this frame; the write's handler reports it.
                if (!error && self->writing_ && self->writeSequence_ == sequence) {
                    std::error_code ignored;
                    self->socket_.cancel(ignored);
                }
            }));
        asio::async_write(socket_, asio::buffer(writes_.front().bytes),
                          asio::bind_executor(
                              strand_, [self = shared_from_this()](std::error_code error, std::size_t sent) {
                                  self->writing_ = false;
                                  self->writeTimer_.cancel();
                                  PendingWrite done = std::move(self->writes_.front());
                                  self->writes_.pop_front();
                                  const auto outcome = !error      ? CodexCLIWriteOutcome::written
                                                       : sent == 0 ? CodexCLIWriteOutcome::failedBeforeWrite
                                                                   : CodexCLIWriteOutcome::deliveryUncertain;
                                  done.completion(outcome);
                                  if (outcome != CodexCLIWriteOutcome::written)
                                      return self->finish();
                                  self->startNextWrite();
                              }));
    }

    void finish() {
        if (closed_)
            return;
        closed_ = true;
        std::error_code ignored;
        socket_.close(ignored);
        writeTimer_.cancel();
        // The frame in flight reports through its own handler; the ones behind it never started.
        auto waiting = std::move(writes_);
        writes_.clear();
        if (writing_ && !waiting.empty()) {
            writes_.push_back(std::move(waiting.front()));
            waiting.pop_front();
        }
        for (auto& pending : waiting)
            pending.completion(CodexCLIWriteOutcome::failedBeforeWrite);
        if (onClose)
            onClose();
    }

    asio::strand<asio::io_context::executor_type> strand_;
    Protocol::socket socket_;
    asio::steady_timer writeTimer_;
    std::string path_;
    Duration writeDeadline_;
    bool closed_ = false;
    bool writing_ = false;
    bool finishWhenWritten_ = false;
    std::uint64_t writeSequence_ = 0;
    std::deque<PendingWrite> writes_;
    std::array<char, 16'384> readBuffer_{};
};

namespace {

std::string freshMask() {
    std::array<std::uint8_t, 4> mask{};
    fillRandomBytes(mask);
    return std::string(mask.begin(), mask.end());
}

bool ownedByUs(const struct stat& status) {
    return status.st_uid == ::getuid();
}

/// A socket of ours that only we may use.
bool isPrivateSocket(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && ownedByUs(status) &&
           (status.st_mode & 07777) == 0600;
}

/// A folder of ours (not a link) that nobody in `forbiddenWriters` may write.
bool isFolderOfOurs(const std::string& path, mode_t forbiddenWriters) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && ownedByUs(status) &&
           (status.st_mode & forbiddenWriters) == 0;
}

} // namespace

std::optional<std::string> CodexControlSocketTransport::connectableSocket(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    if (S_ISSOCK(status.st_mode))
        return isPrivateSocket(path) ? std::optional(path) : std::nullopt;
    // Codex makes the path a link to a socket in its per-user daemon folder; follow exactly one such link.
    if (!S_ISLNK(status.st_mode) || !ownedByUs(status))
        return std::nullopt;
    const std::filesystem::path link(path);
    if (!isFolderOfOurs(link.parent_path().string(), S_IWOTH))
        return std::nullopt;
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return std::nullopt;
    std::filesystem::path target(std::string(buffer.data(), static_cast<std::size_t>(length)));
    if (target.is_relative())
        target = link.parent_path() / target;
    target = target.lexically_normal();
    const std::string targetText = target.string();
    if (targetText.size() > maxPathBytes || targetText.find('\0') != std::string::npos ||
        !isPrivateSocket(targetText) || !isFolderOfOurs(target.parent_path().string(), S_IWGRP | S_IWOTH))
        return std::nullopt;
    return targetText;
}

CodexControlSocketTransport::CodexControlSocketTransport(std::string socketPath, MainQueue& mainQueue,
                                                         asio::io_context& io, Options options)
    : socketPath_(std::move(socketPath)), mainQueue_(mainQueue), io_(io), options_(options) {}

CodexControlSocketTransport::~CodexControlSocketTransport() {
    deadline_.cancel();
    if (worker_)
        worker_->close();
}

std::function<void(std::function<void()>)> CodexControlSocketTransport::poster() {
    return [queue = &mainQueue_, alive = std::weak_ptr<const bool>(alive_)](std::function<void()> task) {
        queue->post([alive, task = std::move(task)] {
            if (alive.lock())
                task();
        });
    };
}

void CodexControlSocketTransport::connect() {
    if (state_ != State::idle)
        return;
    state_ = State::connecting;
    if (!socketPath_.ends_with(socketSuffix) || socketPath_.find('\0') != std::string::npos ||
        socketPath_.size() > maxPathBytes)
        return close();

    std::array<std::uint8_t, 16> keyBytes{};
    fillRandomBytes(keyBytes);
    key_ = base64Encoded(std::string_view(reinterpret_cast<const char*>(keyBytes.data()), keyBytes.size()));

    worker_ = std::make_shared<CodexControlSocketWorker>(io_, socketPath_, options_.writeDeadline);
    const auto post = poster();
    worker_->onBytes = [this, post](std::string bytes) {
        post([this, bytes = std::move(bytes)]() mutable { received(std::move(bytes)); });
    };
    worker_->onClose = [this, post] { post([this] { close(); }); };
    deadline_ = mainQueue_.postAfter(options_.connectDeadline, [this, alive = std::weak_ptr(alive_)] {
        if (alive.lock() && state_ == State::connecting)
            close();
    });
    worker_->connect([this, post](bool connected) {
        post([this, connected] {
            if (state_ != State::connecting)
                return;
            if (!connected)
                return close();
            writeOrClose(CodexWebSocketCodec::upgradeRequest(key_));
        });
    });
}

void CodexControlSocketTransport::writeOrClose(std::string frame) {
    if (!worker_)
        return;
    worker_->write(std::move(frame), [this, post = poster()](CodexCLIWriteOutcome outcome) {
        if (outcome != CodexCLIWriteOutcome::written)
            post([this] { close(); });
    });
}

void CodexControlSocketTransport::received(std::string bytes) {
    if (state_ == State::open)
        return receivedFrames(bytes);
    if (state_ != State::connecting)
        return;
    // Search only where the blank line can newly end, so a reply in one-byte pieces is scanned once.
    const std::size_t from = upgrade_.size() >= 3 ? upgrade_.size() - 3 : 0;
    upgrade_ += bytes;
    const std::size_t blank = upgrade_.find("\r\n\r\n", from);
    if (blank == std::string::npos) {
        if (upgrade_.size() > maxHandshakeBytes)
            close();
        return;
    }
    const std::size_t headerEnd = blank + 4;
    if (headerEnd > maxHandshakeBytes ||
        !CodexWebSocketCodec::validateUpgrade(std::string_view(upgrade_).substr(0, headerEnd), key_))
        return close();
    std::string rest = upgrade_.substr(headerEnd);
    upgrade_.clear();
    state_ = State::open;
    deadline_.cancel();
    deadline_ = {};
    const std::weak_ptr<const bool> alive = alive_;
    if (auto connected = onConnected)
        connected();
    if (alive.lock() && state_ == State::open && !rest.empty())
        receivedFrames(rest);
}

void CodexControlSocketTransport::receivedFrames(std::string_view bytes) {
    auto events = decoder_.feed(bytes);
    if (!events)
        return close();
    const std::weak_ptr<const bool> alive = alive_;
    for (auto& event : *events) {
        if (!alive.lock() || state_ != State::open)
            return;
        switch (event.kind) {
        case CodexWebSocketEvent::Kind::text: {
            if (!onEnvelope)
                break;
            auto message = CodexControlJSONCodec::decode(event.bytes);
            if (!message)
                return close();
            auto deliver = onEnvelope;
            deliver(std::move(*message));
            break;
        }
        case CodexWebSocketEvent::Kind::ping: {
            auto pong =
                CodexWebSocketCodec::clientFrame(event.bytes, CodexWebSocketCodec::opcodePong, freshMask());
            if (!pong)
                return close();
            writeOrClose(std::move(*pong));
            break;
        }
        case CodexWebSocketEvent::Kind::pong:
            break;
        case CodexWebSocketEvent::Kind::close:
            return close();
        }
    }
}

void CodexControlSocketTransport::close() {
    if (state_ == State::closed)
        return;
    const State previous = state_;
    state_ = State::closed;
    deadline_.cancel();
    deadline_ = {};
    auto worker = std::move(worker_);
    worker_.reset();
    if (previous == State::open && worker) {
        if (auto frame = CodexWebSocketCodec::clientFrame({}, CodexWebSocketCodec::opcodeClose, freshMask()))
            worker->write(std::move(*frame), [](CodexCLIWriteOutcome) {});
    }
    if (worker)
        worker->close();
    upgrade_.clear();
    if (auto closed = onClosed)
        closed();
}

void CodexControlSocketTransport::sendEnvelope(const AnyCodableLike::Object& message,
                                               std::function<void(CodexCLIWriteOutcome)> completion) {
    if (state_ != State::open || !worker_)
        return completion(CodexCLIWriteOutcome::failedBeforeWrite);
    auto text = CodexControlJSONCodec::encode(message);
    auto frame = text ? CodexWebSocketCodec::clientFrame(*text, CodexWebSocketCodec::opcodeText, freshMask())
                      : std::unexpected(text.error());
    if (!frame)
        return completion(CodexCLIWriteOutcome::failedBeforeWrite);
    // The outcome reaches the caller even when this transport is gone by then: every send is answered once.
    worker_->write(std::move(*frame),
                   [queue = &mainQueue_, completion = std::move(completion)](CodexCLIWriteOutcome outcome) {
                       queue->post([completion, outcome] { completion(outcome); });
                   });
}

} // namespace vidav
