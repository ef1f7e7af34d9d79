// Changes anywhere below a set of folders on Linux: one inotify instance of its own, a watch on every folder
// of each tree, read on the I/O thread. Events name the folder they happened in; bursts are gathered for a
// latency before they are handed on, as one batch of folder paths.
#pragma once

#include <asio/io_context.hpp>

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
    /// inotify_add_watch as the watcher calls it (a failure sets errno); tests stand in for the kernel's
    /// limit with it.
    using AddWatch = std::function<int(int fd, const std::string& folder, std::uint32_t mask)>;

    /// Watches every folder under each of `roots` (missing roots are skipped) and starts reading on `io`'s
    /// thread. A root removed or moved away is watched again once a folder stands at its path again. The
    /// error is the errno of inotify_init1.
    [[nodiscard]] static std::expected<std::unique_ptr<FolderTreeWatcher>, int>
    create(asio::io_context& io, std::vector<std::string> roots, std::chrono::milliseconds latency,
           Batch batch, OutOfWatches outOfWatches = {}, AddWatch addWatch = {});
    /// Stops: once it returns no batch is handed on.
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
