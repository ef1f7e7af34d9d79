#include "ZovirOrez/Platform/FolderTreeWatcher.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace vidav {
namespace {

constexpr std::uint32_t folderTreeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                         IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t rootParentMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

} // namespace

struct FolderTreeWatcher::Impl : std::enable_shared_from_this<FolderTreeWatcher::Impl> {
    /// A watch of ours and the folder it names.
    struct Watched {
        InotifyWatcher::WatchId id;
        std::string folder;
    };
    /// An event as the shared instance handed it over, by the key of the watch it came from.
    struct Pending {
        std::uint64_t key;
        std::uint32_t mask;
        std::string name;
    };

    Impl(std::shared_ptr<InotifyWatcher> files, std::vector<std::string> roots,
         std::chrono::milliseconds latency, Batch batch, OutOfWatches outOfWatches, AddWatch addWatch)
        : files(files), timer(files->context()), roots(std::move(roots)), latency(latency),
          batch(std::move(batch)), outOfWatches(std::move(outOfWatches)),
          addWatch(addWatch ? std::move(addWatch)
                            : [files](const std::string& folder, std::uint32_t mask,
                                      InotifyWatcher::PathHandler handler) {
                                  return files->watchPath(folder, mask, std::move(handler));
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

    /// Watches one folder, unless it is watched already.
    bool watchOne(const std::string& folder) {
        if (isWatched(folder))
            return true;
        const auto added = addOne(folder, folderTreeMask);
        if (!added)
            return false;
        folders[added->first] = Watched{added->second, folder};
        byFolder[folder] = added->first;
        return true;
    }

    /// A watch on the shared instance whose events come back, by `key`, through `queueEvent`; absent when
    /// it cannot be made (told once when the kernel's watches are used up).
    std::optional<std::pair<std::uint64_t, InotifyWatcher::WatchId>> addOne(const std::string& folder,
                                                                            std::uint32_t mask) {
        const std::uint64_t key = nextKey++;
        // The handler runs under the shared instance's lock; this object outlives its watches, since the
        // watcher removes them all before it lets go of it.
        const auto id = addWatch(folder, mask, [this, key](std::uint32_t eventMask, std::string_view name) {
            queueEvent(key, eventMask, name);
        });
        if (!id) {
            if (id.error() == ENOSPC && !toldOutOfWatches) {
                toldOutOfWatches = true;
                if (outOfWatches)
                    outOfWatches();
            }
            return std::nullopt;
        }
        return std::pair(key, *id);
    }

    /// On the I/O thread, under the shared instance's lock: the event is kept and looked at in a job of its
    /// own, which may add and remove watches.
    void queueEvent(std::uint64_t key, std::uint32_t mask, std::string_view name) {
        const std::scoped_lock guard(pendingLock);
        pending.push_back({key, mask, std::string(name)});
        if (std::exchange(handlingPosted, true))
            return;
        asio::post(timer.get_executor(), [self = shared_from_this()] { self->handlePending(); });
    }

    void handlePending() {
        std::vector<Pending> events;
        {
            const std::scoped_lock guard(pendingLock);
            events.swap(pending);
            handlingPosted = false;
        }
        const std::scoped_lock guard(lock);
        if (stopped)
            return;
        for (const Pending& event : events)
            handle(event.key, event.mask, event.name);
        armTimer();
    }

    void handle(std::uint64_t key, std::uint32_t mask, const std::string& name) {
        if ((mask & IN_Q_OVERFLOW) != 0) {
            // Anything may have been missed: every root counts as changed.
            changed.insert(roots.begin(), roots.end());
            return;
        }
        if (const auto parent = rootParents.find(key); parent != rootParents.end()) {
            if ((mask & IN_IGNORED) != 0)
                rootParents.erase(parent);
            else if ((mask & IN_ISDIR) != 0 && (mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                rearmRoot(parent->second.folder + "/" + name);
            return;
        }
        const auto known = folders.find(key);
        if (known == folders.end())
            return;
        const std::string folder = known->second.folder;
        if ((mask & IN_IGNORED) != 0) {
            folders.erase(known);
            if (const auto named = byFolder.find(folder); named != byFolder.end() && named->second == key)
                byFolder.erase(named);
            rearmRoot(folder);
            return;
        }
        if ((mask & IN_MOVE_SELF) != 0 && isRoot(folder)) {
            // The watches went with the moved tree: what now stands at the root's path is another folder.
            forgetTree(folder);
            changed.insert(folder);
            rearmRoot(folder);
            return;
        }
        changed.insert(folder);
        if ((mask & IN_ISDIR) == 0 || name.empty())
            return;
        // A folder moved away takes its watches' inodes along: they no longer name a folder below here.
        if ((mask & IN_MOVED_FROM) != 0)
            forgetTree(folder + "/" + name);
        if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0)
            watchTree(folder + "/" + name, true);
    }

    bool isRoot(const std::string& folder) const {
        return std::find(roots.begin(), roots.end(), folder) != roots.end();
    }

    bool isWatched(const std::string& folder) const { return byFolder.contains(folder); }

    /// Drops the watches of `folder` and of every folder below it.
    void forgetTree(const std::string& folder) {
        const std::string below = folder + "/";
        for (auto entry = byFolder.lower_bound(folder); entry != byFolder.end();) {
            if (entry->first != folder && !entry->first.starts_with(below)) {
                // Names that sort between the folder and those below it ("a b", "a.b" before "a/b").
                if (entry->first.compare(0, below.size(), below) > 0)
                    break;
                ++entry;
                continue;
            }
            if (const auto watched = folders.find(entry->second); watched != folders.end()) {
                files->remove(watched->second.id);
                folders.erase(watched);
            }
            entry = byFolder.erase(entry);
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
        const bool parentWatched =
            std::any_of(rootParents.begin(), rootParents.end(),
                        [&](const auto& entry) { return entry.second.folder == parent; });
        if (!parentWatched) {
            const auto added = addOne(parent, rootParentMask);
            if (!added)
                return;
            rootParents[added->first] = Watched{added->second, parent};
        }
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

    const std::shared_ptr<InotifyWatcher> files;
    asio::steady_timer timer;
    const std::vector<std::string> roots;
    const std::chrono::milliseconds latency;
    const Batch batch;
    const OutOfWatches outOfWatches;
    const AddWatch addWatch;

    // Lock order: `lock`, then the shared instance's; its handlers take only `pendingLock`.
    mutable std::mutex lock;
    std::map<std::uint64_t, Watched> folders;
    /// Parents watched for a removed root to come back.
    std::map<std::uint64_t, Watched> rootParents;
    /// The keys of `folders`, by folder.
    std::map<std::string, std::uint64_t> byFolder;
    std::uint64_t nextKey = 1;
    std::set<std::string> changed;
    bool timerArmed = false;
    bool toldOutOfWatches = false;
    bool stopped = false;

    std::mutex pendingLock;
    std::vector<Pending> pending;
    bool handlingPosted = false;
};

std::unique_ptr<FolderTreeWatcher> FolderTreeWatcher::create(std::shared_ptr<InotifyWatcher> files,
                                                             std::vector<std::string> roots,
                                                             std::chrono::milliseconds latency, Batch batch,
                                                             OutOfWatches outOfWatches, AddWatch addWatch) {
    auto impl = std::make_shared<Impl>(std::move(files), std::move(roots), latency, std::move(batch),
                                       std::move(outOfWatches), std::move(addWatch));
    {
        const std::scoped_lock guard(impl->lock);
        for (const std::string& root : impl->roots)
            impl->watchTree(root, false);
    }
    return std::make_unique<FolderTreeWatcher>(std::move(impl));
}

FolderTreeWatcher::FolderTreeWatcher(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

FolderTreeWatcher::~FolderTreeWatcher() {
    std::vector<InotifyWatcher::WatchId> ids;
    {
        const std::scoped_lock guard(impl_->lock);
        impl_->stopped = true;
        for (const auto* watches : {&impl_->folders, &impl_->rootParents})
            for (const auto& [key, watched] : *watches)
                ids.push_back(watched.id);
        impl_->folders.clear();
        impl_->rootParents.clear();
        impl_->byFolder.clear();
    }
    // Once these return no handler of ours runs.
    for (const InotifyWatcher::WatchId id : ids)
        impl_->files->remove(id);
    asio::post(impl_->timer.get_executor(), [impl = impl_] { impl->timer.cancel(); });
}

std::size_t FolderTreeWatcher::watchedFolderCount() const {
    const std::scoped_lock guard(impl_->lock);
    return impl_->folders.size();
}

} // namespace vidav
