// Changes anywhere below a set of folders on Linux: a watch on every folder of each tree, made on the shared
// inotify instance and read on its I/O thread. Events name the folder they happened in; bursts are gathered
// for a latency before they are handed on, as one batch of folder paths.
#pragma once

#include "ZovirOrez/Platform/InotifyWatcher.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {

class FolderTreeWatcher {
public:
    /// Called on the I/O thread with the changed folders of one batch, sorted, each once; it must be quick
    /// and must not stop the watcher.
    using Batch = std::function<void(std::vector<std::string> folders)>;
    /// Called once, on the first folder that could not be watched for want of kernel watches; the watches
    /// made stay.
    using OutOfWatches = std::function<void()>;
    /// `InotifyWatcher::watchPath` as the watcher calls it; tests stand in for the kernel's limit with it.
    using AddWatch = std::function<std::expected<InotifyWatcher::WatchId, int>(
        const std::string& folder, std::uint32_t mask, InotifyWatcher::PathHandler handler)>;

    /// Watches every folder under each of `roots` (missing roots are skipped) through `files`, whose I/O
    /// thread reads the events and hands on the batches. A root removed or moved away is watched again once
    /// a folder stands at its path again.
    [[nodiscard]] static std::unique_ptr<FolderTreeWatcher>
    create(std::shared_ptr<InotifyWatcher> files, std::vector<std::string> roots,
           std::chrono::milliseconds latency, Batch batch, OutOfWatches outOfWatches = {},
           AddWatch addWatch = {});
    /// Stops and removes its watches: once it returns no batch is handed on.
    ~FolderTreeWatcher();
    FolderTreeWatcher(const FolderTreeWatcher&) = delete;
    FolderTreeWatcher& operator=(const FolderTreeWatcher&) = delete;

    /// How many folders are watched now.
    std::size_t watchedFolderCount() const;

    struct Impl;
    explicit FolderTreeWatcher(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_; // shared with the read and the timer in flight on the I/O thread
};

} // namespace vidav
