// The bridge's end of the hook socket: one connection, one request ended by a half-close, one reply.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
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

/// Writes all of `data` and returns how many bytes went out: fewer than all when a write failed (other than
/// by a signal's interruption, which is retried) or wrote nothing.
std::size_t sendAll(int descriptor, std::string_view data);

/// Reads up to end of input, or up to the first error (a time-out included), in chunks of 4096 bytes; a read
/// interrupted by a signal is retried. Any descriptor will do: the socket, standard input, a child's output.
std::string recvAll(int descriptor);

/// recvAll, but each read first asks `readable`; absent as soon as it answers no (a deadline passed).
[[nodiscard]] std::optional<std::string> recvAll(int descriptor, const std::function<bool()>& readable);

/// Writes `data` to `descriptor` (standard output) in as few writes as it takes.
void writeAll(int descriptor, std::string_view data);

} // namespace vidav
