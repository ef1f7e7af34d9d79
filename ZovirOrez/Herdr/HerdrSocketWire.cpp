#include "ZovirOrez/Herdr/HerdrSocketWire.h"

#include "ZovirOrez/Herdr/HerdrSocketDiscovery.h"
#include "ZovirOrez/Platform/SocketPeer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav::herdrwire {

namespace {

constexpr double longestPollMilliseconds = 60'000;
/// How long a connect refused for a full backlog waits before it tries again.
constexpr int backlogRetryMilliseconds = 5;

JumpFailure wireFailure(std::string detail) {
    return JumpFailure::multiplexerUnreachable(std::move(detail));
}

std::expected<void, JumpFailure> connectSocket(int fd, const sockaddr_un& address,
                                               Clock::time_point deadline) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return {};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            // A full listen backlog refuses at once rather than pending: try again while time is left.
            const auto left = millisecondsLeft(deadline);
            if (!left)
                return std::unexpected(wireFailure("herdr timeout"));
            ::poll(nullptr, 0, std::min(*left, backlogRetryMilliseconds));
            continue;
        }
        if (errno != EINPROGRESS)
            return std::unexpected(wireFailure("herdr socket"));
        if (!waitFor(fd, POLLOUT, deadline))
            return std::unexpected(wireFailure("herdr timeout"));
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
            return std::unexpected(wireFailure("herdr socket"));
        return {};
    }
}

} // namespace

Clock::time_point deadlineIn(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

SocketHandle::~SocketHandle() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<int> millisecondsLeft(Clock::time_point deadline) {
    const double left = std::chrono::duration<double, std::milli>(deadline - Clock::now()).count();
    if (left <= 0)
        return std::nullopt;
    return static_cast<int>(std::ceil(std::min(left, longestPollMilliseconds)));
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = millisecondsLeft(deadline);
        if (!left)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, *left);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::expected<int, JumpFailure> connectUnixSocket(const std::string& path, Clock::time_point deadline) {
    SocketHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return std::unexpected(wireFailure("herdr socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() > HerdrSocketDiscovery::maximumPathBytes || path.size() >= sizeof address.sun_path ||
        path.find('\0') != std::string::npos)
        return std::unexpected(wireFailure("herdr socket path"));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (auto connected = connectSocket(socket.get(), address, deadline); !connected)
        return std::unexpected(connected.error());
    // Discovery checked the socket file's owner; whoever answered on it must be us too, or a socket swapped
    // in meanwhile would read our requests and script our cards.
    if (!socketPeerIsOurUser(socket.get()))
        return std::unexpected(wireFailure("herdr socket"));
    return socket.release();
}

std::expected<void, JumpFailure> writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent == 0)
            return std::unexpected(wireFailure("herdr write"));
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return std::unexpected(wireFailure("herdr write"));
        if (!waitFor(fd, POLLOUT, deadline))
            return std::unexpected(wireFailure("herdr timeout"));
    }
    return {};
}

} // namespace vidav::herdrwire
