#include "ZovirOrez/Platform/FolderTreeWatcher.h"

#include "ZovirOrez/Platform/InotifyEvents.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace vidav {
namespace {

constexpr std::uint32_t folderTreeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                         IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

struct FolderTreeWatcher::Impl : std::enable_shared_from_this<FolderTreeWatcher::Impl> {
    Impl(asio::io_context& io, int fd, std::vector<std::string> roots, std::chrono::milliseconds latency,
         Batch batch, OutOfWatches outOfWatches)
        : stream(io, fd), timer(io), fd(fd), roots(std::move(roots)), latency(latency),
          batch(std::move(batch)), outOfWatches(std::move(outOfWatches)) {}

    /// Watches `folder` and every folder below it; with `listed`, a folder newly watched counts as changed
    /// (files made in it before its watch existed are otherwise missed). Callers hold the lock.
    void watchTree(const std::string& folder, bool listed) {
        if (!watchOne(folder))
            return;
        if (listed)
            changed.insert(folder);
        std::error_code error;
        for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
             entries.increment(error)) {
            std::error_code kindError;
            if (entries->is_directory(kindError) && !entries->is_symlink(kindError))
                watchTree(entries->path().string(), listed);
        }
    }

    bool watchOne(const std::string& folder) {
        const int wd = ::inotify_add_watch(fd, folder.c_str(), folderTreeMask);
        if (wd < 0) {
            if (errno == ENOSPC && !toldOutOfWatches) {
                toldOutOfWatches = true;
                if (outOfWatches)
                    outOfWatches();
            }
            return false;
        }
        folders[wd] = folder;
        return true;
    }

    void waitForEvents() {
        InotifyEvents::keepReading(stream, shared_from_this(), [this] { readEvents(); });
    }

    void readEvents() {
        const std::scoped_lock guard(lock);
        if (stopped)
            return;
        InotifyEvents::drain(fd, [this](const inotify_event& event, std::string_view name) {
            handle(event, std::string(name));
        });
        armTimer();
    }

    void handle(const inotify_event& event, const std::string& name) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            // Anything may have been missed: every root counts as changed.
            changed.insert(roots.begin(), roots.end());
            return;
        }
        const auto known = folders.find(event.wd);
        if (known == folders.end())
            return;
        const std::string folder = known->second;
        if ((event.mask & IN_IGNORED) != 0) {
            folders.erase(known);
            rearmRoot(folder);
            return;
        }
        changed.insert(folder);
        if ((event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && !name.empty())
            watchTree(folder + "/" + name, true);
    }

    /// A root whose own folder was removed or replaced is watched again when it exists once more.
    void rearmRoot(const std::string& folder) {
        for (const std::string& root : roots)
            if (root == folder) {
                std::error_code error;
                if (std::filesystem::is_directory(root, error))
                    watchTree(root, true);
            }
    }

    void armTimer() {
        if (changed.empty() || timerArmed)
            return;
        timerArmed = true;
        timer.expires_after(latency);
        timer.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (error)
                return;
            // Handed on under the lock, so that a stop waits for a batch on its way.
            const std::scoped_lock guard(self->lock);
            self->timerArmed = false;
            if (self->stopped || self->changed.empty())
                return;
            std::vector<std::string> paths(self->changed.begin(), self->changed.end());
            self->changed.clear();
            self->batch(std::move(paths));
        });
    }

    asio::posix::stream_descriptor stream; // owns fd
    asio::steady_timer timer;
    const int fd;
    const std::vector<std::string> roots;
    const std::chrono::milliseconds latency;
    const Batch batch;
    const OutOfWatches outOfWatches;

    mutable std::mutex lock;
    std::map<int, std::string> folders;
    std::set<std::string> changed;
    bool timerArmed = false;
    bool toldOutOfWatches = false;
    bool stopped = false;
};

std::expected<std::unique_ptr<FolderTreeWatcher>, int>
FolderTreeWatcher::create(asio::io_context& io, std::vector<std::string> roots,
                          std::chrono::milliseconds latency, Batch batch, OutOfWatches outOfWatches) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    auto impl =
        std::make_shared<Impl>(io, fd, std::move(roots), latency, std::move(batch), std::move(outOfWatches));
    {
        const std::scoped_lock guard(impl->lock);
        for (const std::string& root : impl->roots)
            impl->watchTree(root, false);
    }
    asio::post(io, [impl] { impl->waitForEvents(); });
    return std::make_unique<FolderTreeWatcher>(std::move(impl));
}

FolderTreeWatcher::FolderTreeWatcher(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

FolderTreeWatcher::~FolderTreeWatcher() {
    {
        const std::scoped_lock guard(impl_->lock);
        impl_->stopped = true;
    }
    asio::post(impl_->stream.get_executor(), [impl = impl_] {
        impl->timer.cancel();
        impl->stream.close();
    });
}

std::size_t FolderTreeWatcher::watchedFolderCount() const {
    const std::scoped_lock guard(impl_->lock);
    return impl_->folders.size();
}

} // namespace vidav
