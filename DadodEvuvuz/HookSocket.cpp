#include "DadodEvuvuz/HookSocket.h"

#include "ZovirOrez/Bridge/SocketPath.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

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

void makeRoomForRequest(int descriptor, std::size_t bytes) {
    // The default room holds most requests; the system doubles what it is asked for, for its bookkeeping.
    constexpr std::size_t defaultRoom = std::size_t{208} << 10;
    if (bytes <= defaultRoom)
        return;
    const int room = static_cast<int>(std::min<std::size_t>(bytes, std::size_t{1} << 30));
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
}

std::size_t sendAll(int descriptor, std::string_view data) {
    return writeLoop(data, [descriptor](std::string_view rest) {
        return ::send(descriptor, rest.data(), rest.size(), MSG_NOSIGNAL);
    });
}

std::size_t sendAll(int descriptor, std::span<const std::string_view> pieces) {
    std::size_t total = 0;
    std::size_t next = 0; // the first piece not wholly sent
    std::size_t done = 0; // bytes of it already sent
    std::array<iovec, 64> vectors;
    while (next < pieces.size()) {
        std::size_t count = 0;
        for (std::size_t i = next; i < pieces.size() && count < vectors.size(); ++i, ++count) {
            const std::string_view piece = i == next ? pieces[i].substr(done) : pieces[i];
            vectors[count] = {const_cast<char*>(piece.data()), piece.size()};
        }
        msghdr message{};
        message.msg_iov = vectors.data();
        message.msg_iovlen = count;
        const ssize_t written = ::sendmsg(descriptor, &message, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        total += static_cast<std::size_t>(written);
        for (auto left = static_cast<std::size_t>(written); left > 0 && next < pieces.size();) {
            const std::size_t rest = pieces[next].size() - done;
            if (left < rest) {
                done += left;
                left = 0;
            } else {
                left -= rest;
                ++next;
                done = 0;
            }
        }
        while (next < pieces.size() && pieces[next].size() == done) {
            ++next;
            done = 0;
        }
    }
    return total;
}

namespace {

/// Sends `piece` by reference: its pages go into a pipe (vmsplice) and from there to the socket (splice), so
/// the kernel neither copies them nor allocates and zeroes buffers of its own for them. Returns how many
/// bytes reached the socket; the caller sends the rest by copy.
std::size_t spliceAll(int descriptor, std::string_view piece) {
    // A splice cannot be told not to raise SIGPIPE when the peer has gone, as the copying send is: only a
    // process that ignores the signal lends its pages.
    struct sigaction pipeSignal {};
    if (::sigaction(SIGPIPE, nullptr, &pipeSignal) != 0 || pipeSignal.sa_handler != SIG_IGN)
        return 0;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return 0;
    // Room for a megabyte per round when the system allows it; a pipe of 64 KiB works too, in more rounds.
    (void)::fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    std::size_t sent = 0;
    while (sent < piece.size()) {
        iovec vector{const_cast<char*>(piece.data() + sent), piece.size() - sent};
        const ssize_t lent = ::vmsplice(pipeEnds[1], &vector, 1, 0);
        if (lent < 0 && errno == EINTR)
            continue;
        if (lent <= 0)
            break;
        auto inPipe = static_cast<std::size_t>(lent);
        while (inPipe > 0) {
            const ssize_t moved = ::splice(pipeEnds[0], nullptr, descriptor, nullptr, inPipe, 0);
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved <= 0)
                break;
            inPipe -= static_cast<std::size_t>(moved);
            sent += static_cast<std::size_t>(moved);
        }
        if (inPipe > 0)
            break; // what is still in the pipe goes out by copy
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return sent;
}

} // namespace

std::size_t lend(int descriptor, std::string_view piece) {
    return spliceAll(descriptor, piece);
}

std::size_t sendAll(int descriptor, std::span<const std::string_view> pieces, std::string_view unchanging) {
    std::size_t total = 0;
    std::size_t copied = 0; // the first piece not yet handed to either way of sending
    const auto lends = [&](std::string_view piece) {
        return piece.size() >= lentPieceBytes && piece.data() >= unchanging.data() &&
               piece.data() + piece.size() <= unchanging.data() + unchanging.size();
    };
    for (std::size_t i = 0; i <= pieces.size(); ++i) {
        if (i < pieces.size() && !lends(pieces[i]))
            continue;
        const std::span<const std::string_view> before = pieces.subspan(copied, i - copied);
        std::size_t beforeBytes = 0;
        for (const std::string_view piece : before)
            beforeBytes += piece.size();
        const std::size_t beforeSent = sendAll(descriptor, before);
        total += beforeSent;
        if (beforeSent < beforeBytes || i == pieces.size())
            return total;
        const std::size_t spliced = spliceAll(descriptor, pieces[i]);
        const std::size_t rest = sendAll(descriptor, pieces[i].substr(spliced));
        total += spliced + rest;
        if (spliced + rest < pieces[i].size())
            return total;
        copied = i + 1;
    }
    return total;
}

std::string recvAll(int descriptor) {
    return *recvAll(descriptor, [] { return true; });
}

std::optional<std::string> recvAll(int descriptor, const std::function<bool()>& readable) {
    // Read straight into the text, which doubles when full and is never filled with zeros first: a megabyte
    // takes a few reads and no copy beyond the growth.
    std::string received;
    std::size_t length = 0;
    for (;;) {
        if (!readable())
            return std::nullopt;
        ssize_t count = 0;
        const std::size_t room =
            length < received.capacity() ? received.capacity() : std::max<std::size_t>(16384, length * 2);
        received.resize_and_overwrite(room, [&](char* data, std::size_t size) {
            count = ::read(descriptor, data + length, size - length);
            if (count > 0)
                length += static_cast<std::size_t>(count);
            return length;
        });
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return received;
    }
}

bool awaitReply(int descriptor) {
    char reply[64];
    for (;;) {
        const ssize_t count = ::read(descriptor, reply, sizeof reply);
        if (count > 0)
            return true;
        if (count == 0)
            return false;
        if (errno == ECONNRESET)
            return false;
        if (errno != EINTR)
            return true;
    }
}

InputBytes::InputBytes(std::string_view bytes) {
    if (bytes.empty() || !reserve(bytes.size()))
        return;
    std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
}

InputBytes::InputBytes(InputBytes&& other) noexcept {
    *this = std::move(other);
}

InputBytes& InputBytes::operator=(InputBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingBytes_ = std::exchange(other.mappingBytes_, 0);
    }
    return *this;
}

InputBytes::~InputBytes() {
    release();
}

void InputBytes::release() {
    if (mapping_)
        ::munmap(mapping_, mappingBytes_);
    else
        std::free(data_);
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = capacity_ = mappingBytes_ = 0;
}

namespace {

constexpr std::size_t smallInputBytes = 65536;
constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

} // namespace

bool InputBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_)
        return true;
    if (capacity <= smallInputBytes) {
        void* block = std::realloc(data_, capacity);
        if (!block)
            return false;
        data_ = static_cast<char*>(block);
        capacity_ = capacity;
        return true;
    }
    if (mapping_) {
        // The kernel moves the pages: nothing is copied.
        const std::size_t bytes = std::max(capacity + hugePageBytes, mappingBytes_ * 2);
        void* grown = ::mremap(mapping_, mappingBytes_, bytes, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
            return false;
        data_ = static_cast<char*>(grown) + (data_ - static_cast<char*>(mapping_));
        capacity_ = bytes - static_cast<std::size_t>(data_ - static_cast<char*>(grown));
        mapping_ = grown;
        mappingBytes_ = bytes;
        return true;
    }
    // A mapping with room for a huge page at a huge page's boundary; reserved, not yet backed by memory.
    const std::size_t bytes = std::max<std::size_t>(capacity, std::size_t{16} << 20) + hugePageBytes;
    void* mapped =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    const auto start = (reinterpret_cast<std::uintptr_t>(mapped) + hugePageBytes - 1) & ~(hugePageBytes - 1);
    char* aligned = reinterpret_cast<char*>(start);
    (void)::madvise(aligned, bytes - (start - reinterpret_cast<std::uintptr_t>(mapped)), MADV_HUGEPAGE);
    if (size_ > 0)
        std::memcpy(aligned, data_, size_);
    std::free(data_);
    data_ = aligned;
    mapping_ = mapped;
    mappingBytes_ = bytes;
    capacity_ = bytes - (start - reinterpret_cast<std::uintptr_t>(mapped));
    return true;
}

InputBytes InputBytes::readAll(int descriptor, const std::function<void(std::string_view)>& arrived) {
    InputBytes bytes;
    for (;;) {
        if (bytes.size_ == bytes.capacity_) {
            std::size_t wanted = bytes.capacity_ == 0 ? 16384 : bytes.capacity_ * 2;
            // Read and waiting bytes that already fill the small block make a large input: it goes to the
            // mapping now, without the small block's further rounds of reads, growths and copies.
            if (int waiting = 0;
                wanted <= smallInputBytes && ::ioctl(descriptor, FIONREAD, &waiting) == 0 &&
                bytes.size_ + static_cast<std::size_t>(std::max(waiting, 0)) >= smallInputBytes)
                wanted = smallInputBytes + 1;
            if (wanted > smallInputBytes && bytes.capacity_ <= smallInputBytes)
                // A large input: a pipe holds 64 KiB unless told otherwise, and its writer would wait for
                // every 64 KiB read. The system's limit (a megabyte unless changed) lets it write on; other
                // input refuses the request.
                (void)::fcntl(descriptor, F_SETPIPE_SZ, 1 << 20);
            if (!bytes.reserve(wanted))
                return bytes;
        }
        const ssize_t count = ::read(descriptor, bytes.data_ + bytes.size_, bytes.capacity_ - bytes.size_);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return bytes;
        bytes.size_ += static_cast<std::size_t>(count);
        if (arrived && bytes.mapping_)
            arrived(bytes.view());
    }
}

void writeAll(int descriptor, std::string_view data) {
    writeLoop(data,
              [descriptor](std::string_view rest) { return ::write(descriptor, rest.data(), rest.size()); });
}

} // namespace vidav
