#include "DadodEvuvuz/HookSocket.h"

#include "ZovirOrez/Bridge/SocketPath.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav {
namespace {

timeval timeValue(std::chrono::microseconds duration) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(duration.count() / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(duration.count() % 1'000'000);
    return value;
}

bool peerIsOwnUser(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == ::geteuid();
}

/// Repeats `write` for what is left and returns how much went out; a signal's interruption is retried, any
/// other failure or a write of nothing ends it.
template <typename Write> std::size_t writeLoop(std::string_view data, Write write) {
    const std::size_t total = data.size();
    while (!data.empty()) {
        const ssize_t written = write(data);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return total - data.size();
}

} // namespace

SocketFileCheck checkSocketFile(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return SocketFileCheck::missing;
    return status.st_uid == ::geteuid() ? SocketFileCheck::usable : SocketFileCheck::otherOwner;
}

std::expected<int, ConnectFailure> connectSocket(const std::string& path, std::chrono::milliseconds timeout) {
    if (!SocketPath::fitsSunPath(path))
        return std::unexpected(ConnectFailure::pathTooLong);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return std::unexpected(ConnectFailure::failed);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());

    // A blocking connect to a listener with a full backlog waits up to the send time-out for room, then
    // fails with EAGAIN; retrying with what is left of the time-out covers early wake-ups.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            ::close(descriptor);
            return std::unexpected(ConnectFailure::failed);
        }
        const timeval wait = timeValue(remaining);
        ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR || errno == EAGAIN)
            continue;
        const bool refused = errno == ECONNREFUSED;
        ::close(descriptor);
        return std::unexpected(refused ? ConnectFailure::refused : ConnectFailure::failed);
    }

    if (!peerIsOwnUser(descriptor)) {
        ::close(descriptor);
        return std::unexpected(ConnectFailure::otherPeer);
    }
    return descriptor;
}

void setExchangeTimeouts(int descriptor, bool blocking) {
    const timeval limit = timeValue(blocking ? std::chrono::seconds(86'400) : std::chrono::seconds(1));
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

std::size_t sendAll(int descriptor, std::string_view data) {
    return writeLoop(data, [descriptor](std::string_view rest) {
        return ::send(descriptor, rest.data(), rest.size(), MSG_NOSIGNAL);
    });
}

std::string recvAll(int descriptor) {
    return *recvAll(descriptor, [] { return true; });
}

std::optional<std::string> recvAll(int descriptor, const std::function<bool()>& readable) {
    std::string received;
    std::array<char, 4096> buffer;
    for (;;) {
        if (!readable())
            return std::nullopt;
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return received;
        received.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

void writeAll(int descriptor, std::string_view data) {
    writeLoop(data,
              [descriptor](std::string_view rest) { return ::write(descriptor, rest.data(), rest.size()); });
}

} // namespace vidav
