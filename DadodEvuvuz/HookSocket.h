// The bridge's end of the hook socket: one connection, one request ended by a half-close, one reply.
#pragma once

#include <algorithm>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vidav {

/// Whether the path holds a socket the bridge may talk to. The socket lives in the shared /tmp, so a socket
/// made by another user (while the application is down) must not receive the agent's prompts nor answer
/// its permission requests.
enum class SocketFileCheck {
    usable,     ///< a socket owned by this process's user
    missing,    ///< nothing there, or not a socket (a symbolic link is not followed)
    otherOwner, ///< a socket of another user
};
[[nodiscard]] SocketFileCheck checkSocketFile(const std::string& path);

enum class ConnectFailure {
    pathTooLong, ///< more than 103 bytes: it would not fit every system's socket address
    refused,     ///< nothing listens on the socket file: there is nothing to wait for
    failed,      ///< timed out, no such file, or the socket could not be made
    otherPeer,   ///< the listening process runs as another user
};

/// Connects to the Unix-domain socket at `path` within `timeout`. A listener whose backlog is full makes
/// Linux fail a connect at once (EAGAIN) rather than report it in progress, so the connect is retried,
/// waiting in the kernel, until the time-out runs out. After connecting, the peer must run as this
/// process's user.
[[nodiscard]] std::expected<int, ConnectFailure> connectSocket(const std::string& path,
                                                               std::chrono::milliseconds timeout);

/// Send and receive time-outs: 86,400 s for a blocking event (the user decides), 1 s otherwise.
void setExchangeTimeouts(int descriptor, bool blocking);

/// Lets the socket hold a request of `bytes` whole, as far as the system allows (net.core.wmem_max): a large
/// one then goes out at once and the application reads it in a few large reads, rather than a socket
/// buffer's worth (about 200 KiB) at a time, each sent only once the one before was read.
void makeRoomForRequest(int descriptor, std::size_t bytes);

/// Writes all of `data` and returns how many bytes went out: fewer than all when a write failed (other than
/// by a signal's interruption, which is retried) or wrote nothing.
std::size_t sendAll(int descriptor, std::string_view data);
/// sendAll of the pieces one after the other, as one stream, without joining them first.
std::size_t sendAll(int descriptor, std::span<const std::string_view> pieces);
/// Pieces of at least this size may be sent by reference.
inline constexpr std::size_t lentPieceBytes = std::size_t{256} << 10;
/// sendAll of the pieces, but a piece of at least `lentPieceBytes` that lies within `unchanging` is sent by
/// reference: its pages are handed to the kernel rather than copied into socket buffers the kernel would
/// first have to allocate and zero (for a megabyte's payload, a fifth of the bridge's time). Whoever reads
/// the socket may read those pages after this returns, so the bytes of `unchanging` must not be written to
/// again while the process lives. Whatever cannot go by reference goes by copy.
std::size_t sendAll(int descriptor, std::span<const std::string_view> pieces, std::string_view unchanging);
/// Hands the pages of `piece` to the socket by reference, as sendAll does a large piece, and returns how many
/// of its bytes the socket took: on a socket that does not block, what fits at once. The same rule holds for
/// the bytes taken: nothing may write to them again.
std::size_t lend(int descriptor, std::string_view piece);

/// Reads up to end of input, or up to the first error (a time-out included), in chunks of 4096 bytes; a read
/// interrupted by a signal is retried. Any descriptor will do: the socket, standard input, a child's output.
std::string recvAll(int descriptor);

/// Bytes read to the end of their input, in one block grown in place. A small input stays in a small block;
/// a large one moves to a mapping of its own, asked for in huge pages where the system offers them, which
/// grows by remapping: a megabyte is not copied on its way in and costs one fault rather than 256.
class InputBytes {
public:
    InputBytes() = default;
    explicit InputBytes(std::string_view bytes);
    InputBytes(InputBytes&& other) noexcept;
    InputBytes& operator=(InputBytes&& other) noexcept;
    ~InputBytes();

    std::string_view view() const { return {data_, size_}; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    /// The bytes to rewrite in place, for a reader that knows none of them were lent.
    char* writableData() { return data_; }
    /// Keeps the first `size` bytes (at most all of them).
    void shrink(std::size_t size) { size_ = std::min(size, size_); }

    /// What `descriptor` gives until its end (or its first failure other than an interruption). A large
    /// input is told to `arrived` after each read into its mapping, with all the bytes read so far, which
    /// are never written to again.
    static InputBytes readAll(int descriptor, const std::function<void(std::string_view)>& arrived = {});

private:
    bool reserve(std::size_t capacity);
    void release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    void* mapping_ = nullptr; ///< the mapping `data_` lies in, when it is one
    std::size_t mappingBytes_ = 0;
};

/// Waits for the first bytes of the peer's reply, or its end or a failure (a time-out included); a read
/// interrupted by a signal is retried. What comes is not kept. False when the peer hung up before any byte.
bool awaitReply(int descriptor);

/// recvAll, but each read first asks `readable`; absent as soon as it answers no (a deadline passed).
[[nodiscard]] std::optional<std::string> recvAll(int descriptor, const std::function<bool()>& readable);

/// Writes `data` to `descriptor` (standard output) in as few writes as it takes.
void writeAll(int descriptor, std::string_view data);

} // namespace vidav
