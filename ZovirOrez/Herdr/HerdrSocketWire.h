// The socket steps every connection to herdr's control socket shares: a non-blocking, close-on-exec
// AF_UNIX connect and a whole write, each within one deadline.
#pragma once

#include "ZovirOrez/Jump/JumpFailure.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vidav::herdrwire {

using Clock = std::chrono::steady_clock;

/// The deadline `seconds` from now.
Clock::time_point deadlineIn(double seconds);

/// Closes the socket on every way out of a request unless it is released.
class SocketHandle {
public:
    explicit SocketHandle(int fd) : fd_(fd) {}
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle();
    int get() const { return fd_; }
    /// Hands the descriptor on; the handle closes nothing afterwards.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

/// Milliseconds left before `deadline`, rounded up and capped for one poll; none once it has passed.
std::optional<int> millisecondsLeft(Clock::time_point deadline);
/// Whether the socket became ready for `events` before the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline);
/// A connected non-blocking socket to `path` (which must fit a socket address) whose peer runs as our user,
/// or why not.
std::expected<int, JumpFailure> connectUnixSocket(const std::string& path, Clock::time_point deadline);
/// Sends all of `bytes` before the deadline, never raising SIGPIPE.
std::expected<void, JumpFailure> writeAll(int fd, std::string_view bytes, Clock::time_point deadline);

} // namespace vidav::herdrwire
