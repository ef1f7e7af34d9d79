#include "ZovirOrez/Platform/InotifyWatcher.h"

#include "ZovirOrez/Platform/InotifyEvents.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vidav {
namespace {

constexpr std::uint32_t inotifyWatchMask = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

std::uint32_t inotifyEventBits(std::uint32_t mask) {
    std::uint32_t bits = 0;
    if ((mask & IN_MODIFY) != 0)
        bits |= InotifyWatcher::modified;
    if ((mask & IN_ATTRIB) != 0)
        bits |= InotifyWatcher::attributes;
    if ((mask & IN_MOVE_SELF) != 0)
        bits |= InotifyWatcher::moved;
    if ((mask & IN_DELETE_SELF) != 0)
        bits |= InotifyWatcher::deleted;
    if ((mask & (IN_IGNORED | IN_UNMOUNT)) != 0)
        bits |= InotifyWatcher::revoked;
    return bits;
}

} // namespace

struct InotifyWatcher::Impl : std::enable_shared_from_this<InotifyWatcher::Impl> {
    Impl(asio::io_context& io, int fd) : io(io), fd(fd), stream(io, fd) {}

    void waitForEvents() {
        InotifyEvents::keepReading(stream, shared_from_this(), [this] { readEvents(); });
    }

    /// Drains the queue, merging the events of each watch descriptor, then calls each watch's handler once.
    void readEvents() {
        std::vector<std::pair<int, std::uint32_t>> merged;
        bool overflowed = false;
        InotifyEvents::drain(fd, [&](const inotify_event& event, std::string_view) {
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                overflowed = true;
                return;
            }
            const std::uint32_t bits = inotifyEventBits(event.mask);
            if (bits == 0)
                return;
            const auto known = std::ranges::find(merged, event.wd, &std::pair<int, std::uint32_t>::first);
            if (known != merged.end())
                known->second |= bits;
            else
                merged.emplace_back(event.wd, bits);
        });

        const std::scoped_lock lock(mutex);
        if (overflowed)
            for (auto& [wd, watches] : byDescriptor)
                for (auto& [id, handler] : watches)
                    handler(overflow);
        for (const auto& [wd, bits] : merged) {
            const auto found = byDescriptor.find(wd);
            if (found == byDescriptor.end())
                continue;
            for (auto& [id, handler] : found->second)
                handler(bits);
            // The kernel has dropped this descriptor: forget it without removing it again.
            if ((bits & revoked) != 0) {
                for (const auto& [id, handler] : found->second)
                    byId.erase(id);
                byDescriptor.erase(found);
            }
        }
    }

    asio::io_context& io;
    const int fd;
    asio::posix::stream_descriptor stream; // owns fd; touched on the I/O thread only after construction

    mutable std::mutex mutex;
    std::unordered_map<int, std::vector<std::pair<WatchId, Handler>>> byDescriptor;
    std::unordered_map<WatchId, int> byId;
    WatchId nextId = 1;
    bool closed = false;
};

std::expected<std::shared_ptr<InotifyWatcher>, int> InotifyWatcher::create(asio::io_context& io) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    auto impl = std::make_shared<Impl>(io, fd);
    asio::post(io, [impl] { impl->waitForEvents(); });
    return std::make_shared<InotifyWatcher>(std::move(impl));
}

InotifyWatcher::InotifyWatcher(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

InotifyWatcher::~InotifyWatcher() {
    {
        const std::scoped_lock lock(impl_->mutex);
        impl_->closed = true;
        impl_->byDescriptor.clear();
        impl_->byId.clear();
    }
    // Closing the descriptor drops every kernel watch; the wait in flight ends with it.
    asio::post(impl_->io, [impl = impl_] { impl->stream.close(); });
}

std::expected<InotifyWatcher::WatchId, int> InotifyWatcher::add(int descriptor, Handler handler) {
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    const std::scoped_lock lock(impl_->mutex);
    if (impl_->closed)
        return std::unexpected(EBADF);
    const int wd = ::inotify_add_watch(impl_->fd, path.c_str(), inotifyWatchMask);
    if (wd < 0)
        return std::unexpected(errno);
    const WatchId id = impl_->nextId++;
    impl_->byDescriptor[wd].emplace_back(id, std::move(handler));
    impl_->byId.emplace(id, wd);
    return id;
}

void InotifyWatcher::remove(WatchId id) {
    const std::scoped_lock lock(impl_->mutex);
    const auto known = impl_->byId.find(id);
    if (known == impl_->byId.end())
        return;
    const int wd = known->second;
    impl_->byId.erase(known);
    auto& watches = impl_->byDescriptor[wd];
    std::erase_if(watches, [id](const auto& watch) { return watch.first == id; });
    if (watches.empty()) {
        impl_->byDescriptor.erase(wd);
        ::inotify_rm_watch(impl_->fd, wd);
    }
}

std::size_t InotifyWatcher::kernelWatchCount() const {
    const std::scoped_lock lock(impl_->mutex);
    return impl_->byDescriptor.size();
}

int InotifyWatcher::descriptor() const {
    return impl_->fd;
}

asio::io_context& InotifyWatcher::context() {
    return impl_->io;
}

} // namespace vidav
