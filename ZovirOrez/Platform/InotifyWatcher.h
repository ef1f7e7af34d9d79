// File-system events on Linux: one inotify instance read on the I/O thread, shared by everything that follows
// files or folders (the transcript tailer, the store watcher's folder trees, the Codex home's trust files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <asio/io_context.hpp>

namespace vidav {

/// One inotify instance (non-blocking, close-on-exec) whose events are read on the I/O thread and handed to
/// the handlers of the watches they name. Watches are added and removed from any thread.
///
/// inotify gives one watch descriptor per inode and instance, so two watches on the same file share it: the
/// descriptor is counted and removed from the kernel with its last watch. Its kernel mask is the union of its
/// watches' masks (each add widens it), and each watch is handed only the events its own mask asks for. A
/// queue overflow reaches every watch, since any of them may have missed an event.
class InotifyWatcher {
public:
    /// What happened to a watched file, as a set of bits.
    enum Event : std::uint32_t {
        modified = 1U << 0,   ///< written or extended
        attributes = 1U << 1, ///< metadata changed, the link count among them (an unlink of an open file)
        moved = 1U << 2,      ///< the file itself was renamed
        deleted = 1U << 3,    ///< the inode is gone (never while someone holds it open)
        revoked = 1U << 4,    ///< the kernel dropped the watch (file gone, file system unmounted)
        overflow = 1U << 5,   ///< the event queue overflowed: events may have been lost
    };

    /// Called on the I/O thread with the events of one read, while the watcher's lock is held: it must be
    /// quick and must not add or remove watches. Once `remove` has returned it is never called again.
    using Handler = std::function<void(std::uint32_t events)>;
    /// A path watch's handler: called as `Handler` is, once per event in the kernel's order, with the
    /// event's IN_* bits and, for an event on an entry of a watched folder, the entry's name (empty for the
    /// watched file itself). An overflow comes as IN_Q_OVERFLOW; IN_IGNORED ends the watch.
    using PathHandler = std::function<void(std::uint32_t mask, std::string_view name)>;
    using WatchId = std::uint64_t;

    /// Opens the instance and starts reading it on `io`'s thread. The error is the errno of inotify_init1.
    [[nodiscard]] static std::expected<std::shared_ptr<InotifyWatcher>, int> create(asio::io_context& io);

    ~InotifyWatcher();
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    /// Watches the file open at `descriptor` (through its /proc/self/fd entry, so the watch names the inode
    /// of the open file whatever its path names now). The error is the errno of inotify_add_watch.
    [[nodiscard]] std::expected<WatchId, int> add(int descriptor, Handler handler);
    /// Watches `path` (a link is followed) for the inotify events of `mask`, which may carry IN_ONLYDIR. The
    /// error is the errno of inotify_add_watch (ENOSPC when the user's kernel watches are used up).
    [[nodiscard]] std::expected<WatchId, int> watchPath(const std::string& path, std::uint32_t mask,
                                                        PathHandler handler);
    /// Stops a watch; an unknown or revoked id is left alone.
    void remove(WatchId id);

    /// How many kernel watch descriptors this instance holds.
    std::size_t kernelWatchCount() const;
    /// The inotify descriptor, for looking at its kernel state (/proc/self/fdinfo).
    int descriptor() const;
    asio::io_context& context();

    struct Impl;
    explicit InotifyWatcher(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_; // shared with the read in flight on the I/O thread
};

} // namespace vidav
