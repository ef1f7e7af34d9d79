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

    /// A file watch (`handler`) or a path watch (`pathHandler`), with the events it asked for.
    struct Watch {
        WatchId id;
        std::uint32_t mask;
        Handler handler;
        PathHandler pathHandler;
    };

    struct ReadEvent {
        int wd;
        std::uint32_t mask;
        std::string name;
    };

    void waitForEvents() {
        InotifyEvents::keepReading(stream, shared_from_this(), [this] { readEvents(); });
    }

    /// Drains the queue, then hands each path watch its events in order and each file watch the merged
    /// events of its descriptor once.
    void readEvents() {
        std::vector<ReadEvent> events;
        bool overflowed = false;
        InotifyEvents::drain(fd, [&](const inotify_event& event, std::string_view name) {
            if ((event.mask & IN_Q_OVERFLOW) != 0)
                overflowed = true;
            else
                events.push_back({event.wd, event.mask, std::string(name)});
        });

        const std::scoped_lock lock(mutex);
        if (overflowed)
            for (auto& [wd, watches] : byDescriptor)
                for (Watch& watch : watches)
                    watch.handler ? watch.handler(overflow) : watch.pathHandler(IN_Q_OVERFLOW, {});
        std::vector<std::pair<int, std::uint32_t>> merged;
        std::vector<int> gone;
        for (const ReadEvent& event : events) {
            const auto found = byDescriptor.find(event.wd);
            if (found == byDescriptor.end())
                continue;
            for (Watch& watch : found->second) {
                const std::uint32_t wanted = event.mask & ((watch.mask & IN_ALL_EVENTS) | revokingEvents);
                if (wanted == 0)
                    continue;
                if (watch.pathHandler) {
                    watch.pathHandler(event.mask, event.name);
                    continue;
                }
                const auto known = std::ranges::find(merged, event.wd, &std::pair<int, std::uint32_t>::first);
                if (known != merged.end())
                    known->second |= inotifyEventBits(wanted);
                else
                    merged.emplace_back(event.wd, inotifyEventBits(wanted));
            }
            if ((event.mask & revokingEvents) != 0)
                gone.push_back(event.wd);
        }
        for (const auto& [wd, bits] : merged)
            if (const auto found = byDescriptor.find(wd); found != byDescriptor.end())
                for (Watch& watch : found->second)
                    if (watch.handler)
                        watch.handler(bits);
        // The kernel has dropped these descriptors: forget them without removing them again.
        for (const int wd : gone) {
            const auto found = byDescriptor.find(wd);
            if (found == byDescriptor.end())
                continue;
            for (const Watch& watch : found->second)
                byId.erase(watch.id);
            byDescriptor.erase(found);
        }
    }

    /// Adds a watch under the lock. IN_MASK_ADD keeps the events the descriptor's other watches asked for.
    std::expected<WatchId, int> add(const std::string& path, std::uint32_t mask, Handler handler,
                                    PathHandler pathHandler) {
        const std::scoped_lock lock(mutex);
        if (closed)
            return std::unexpected(EBADF);
        const int wd = ::inotify_add_watch(fd, path.c_str(), mask | IN_MASK_ADD);
        if (wd < 0)
            return std::unexpected(errno);
        const WatchId id = nextId++;
        byDescriptor[wd].push_back({id, mask, std::move(handler), std::move(pathHandler)});
        byId.emplace(id, wd);
        return id;
    }

    static constexpr std::uint32_t revokingEvents = IN_IGNORED | IN_UNMOUNT;

    asio::io_context& io;
    const int fd;
    asio::posix::stream_descriptor stream; // owns fd; touched on the I/O thread only after construction

    mutable std::mutex mutex;
    std::unordered_map<int, std::vector<Watch>> byDescriptor;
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
    std::string path = "/proc/self/fd/";
    path += std::to_string(descriptor);
    return impl_->add(path, inotifyWatchMask, std::move(handler), {});
}

std::expected<InotifyWatcher::WatchId, int>
InotifyWatcher::watchPath(const std::string& path, std::uint32_t mask, PathHandler handler) {
    return impl_->add(path, mask, {}, std::move(handler));
}

void InotifyWatcher::remove(WatchId id) {
    const std::scoped_lock lock(impl_->mutex);
    const auto known = impl_->byId.find(id);
    if (known == impl_->byId.end())
        return;
    const int wd = known->second;
    impl_->byId.erase(known);
    auto& watches = impl_->byDescriptor[wd];
    std::erase_if(watches, [id](const Impl::Watch& watch) { return watch.id == id; });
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
