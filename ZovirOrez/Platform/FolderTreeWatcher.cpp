#include "ZovirOrez/Platform/FolderTreeWatcher.h"

#include "ZovirOrez/Platform/InotifyEvents.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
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
         Batch batch, OutOfWatches outOfWatches, AddWatch addWatch)
        : stream(io, fd), timer(io), fd(fd), roots(std::move(roots)), latency(latency),
          batch(std::move(batch)), outOfWatches(std::move(outOfWatches)),
          addWatch(addWatch ? std::move(addWatch)
                            : [](int fd, const std::string& folder, std::uint32_t mask) {
                                  return ::inotify_add_watch(fd, folder.c_str(), mask);
                              }) {}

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
        const int wd = addWatch(fd, folder, folderTreeMask);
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
        if (const auto parent = rootParents.find(event.wd); parent != rootParents.end()) {
            if ((event.mask & IN_IGNORED) != 0)
                rootParents.erase(parent);
            else if ((event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                rearmRoot(parent->second + "/" + name);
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
        if ((event.mask & IN_MOVE_SELF) != 0 && isRoot(folder)) {
            // The watches went with the moved tree: what now stands at the root's path is another folder.
            forgetTree(folder);
            changed.insert(folder);
            rearmRoot(folder);
            return;
        }
        changed.insert(folder);
        if ((event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && !name.empty())
            watchTree(folder + "/" + name, true);
    }

    bool isRoot(const std::string& folder) const {
        return std::find(roots.begin(), roots.end(), folder) != roots.end();
    }

    bool isWatched(const std::string& folder) const {
        return std::any_of(folders.begin(), folders.end(),
                           [&](const auto& entry) { return entry.second == folder; });
    }

    /// Drops the watches of `folder` and of every folder below it.
    void forgetTree(const std::string& folder) {
        for (auto entry = folders.begin(); entry != folders.end();) {
            if (entry->second == folder || entry->second.starts_with(folder + "/")) {
                ::inotify_rm_watch(fd, entry->first);
                entry = folders.erase(entry);
            } else {
                ++entry;
            }
        }
    }

    /// A root whose own folder was removed or replaced is watched again as soon as a folder stands at its
    /// path: at once when one does, else when one is made or moved into its parent.
    void rearmRoot(const std::string& folder) {
        if (!isRoot(folder) || isWatched(folder))
            return;
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
            watchTree(folder, true);
            return;
        }
        const std::string parent = std::filesystem::path(folder).parent_path().string();
        const int wd = addWatch(fd, parent, IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD);
        if (wd < 0)
            return;
        rootParents[wd] = parent;
        // The folder may have been made between the look and the parent's watch.
        if (std::filesystem::is_directory(folder, error))
            watchTree(folder, true);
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
    const AddWatch addWatch;

    mutable std::mutex lock;
    std::map<int, std::string> folders;
    /// Parents watched for a removed root to come back, by watch.
    std::map<int, std::string> rootParents;
    std::set<std::string> changed;
    bool timerArmed = false;
    bool toldOutOfWatches = false;
    bool stopped = false;
};

std::expected<std::unique_ptr<FolderTreeWatcher>, int>
FolderTreeWatcher::create(asio::io_context& io, std::vector<std::string> roots,
                          std::chrono::milliseconds latency, Batch batch, OutOfWatches outOfWatches,
                          AddWatch addWatch) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    auto impl = std::make_shared<Impl>(io, fd, std::move(roots), latency, std::move(batch),
                                       std::move(outOfWatches), std::move(addWatch));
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
