#include "Vidav/CodexTrust/CodexHomeWatcher.h"

#include "ZovirOrez/Platform/InotifyWatcher.h"

#include <sys/inotify.h>

#include <mutex>
#include <optional>
#include <utility>

namespace vidav {

namespace {

// A write, a rename over, a create, a delete or a chmod of an entry; the *_SELF events when the folder
// itself goes, which takes the trust files with it.
constexpr std::uint32_t codexHomeWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                             IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

struct CodexHomeWatcher::Shared : std::enable_shared_from_this<CodexHomeWatcher::Shared> {
    Shared(std::shared_ptr<InotifyWatcher> files, MainQueue& mainQueue, std::function<void()> onChange)
        : files(std::move(files)), mainQueue(mainQueue), onChange(std::move(onChange)) {}

    /// On the I/O thread, under the shared instance's lock: when the event names a trust file, starts the
    /// window.
    void eventRead(std::uint32_t mask, std::string_view name) {
        const bool relevant = (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) != 0 ||
                              ((mask & IN_ISDIR) == 0 && isTrustRelevant(name));
        const std::scoped_lock lock(mutex);
        lastEventName = name;
        if (!relevant || cancelled || windowOpen)
            return;
        windowOpen = true;
        std::weak_ptr<Shared> weak = weak_from_this();
        window = mainQueue.postAfter(coalescing, [weak] {
            if (const auto self = weak.lock())
                self->windowEnded();
        });
    }

    /// On the main thread.
    void windowEnded() {
        {
            const std::scoped_lock lock(mutex);
            windowOpen = false;
            if (cancelled)
                return;
        }
        if (onChange)
            onChange();
    }

    const std::shared_ptr<InotifyWatcher> files;
    MainQueue& mainQueue;
    std::function<void()> onChange;
    mutable std::mutex mutex;
    std::optional<std::uint64_t> watch;
    bool cancelled = false;
    bool windowOpen = false;
    CancelHandle window;
    std::string lastEventName;
};

CodexHomeWatcher::CodexHomeWatcher(const std::string& codexHome, std::shared_ptr<InotifyWatcher> files,
                                   MainQueue& mainQueue, std::function<void()> onChange)
    : shared_(std::make_shared<Shared>(std::move(files), mainQueue, std::move(onChange))) {
    if (!shared_->files)
        return;
    // inotify follows a symbolic link to the folder and takes a trailing "/" as it is; a missing folder
    // fails here and is never watched. The state outlives the watch: `cancel` removes it first.
    const auto added = shared_->files->watchPath(
        codexHome, codexHomeWatchMask | IN_ONLYDIR,
        [state = shared_.get()](std::uint32_t mask, std::string_view name) { state->eventRead(mask, name); });
    if (!added)
        return;
    const std::scoped_lock lock(shared_->mutex);
    shared_->watch = *added;
}

CodexHomeWatcher::~CodexHomeWatcher() {
    cancel();
}

bool CodexHomeWatcher::isWatching() const {
    const std::scoped_lock lock(shared_->mutex);
    return shared_->watch.has_value() && !shared_->cancelled;
}

void CodexHomeWatcher::cancel() {
    std::optional<std::uint64_t> watch;
    {
        const std::scoped_lock lock(shared_->mutex);
        shared_->cancelled = true;
        shared_->window.cancel();
        watch = std::exchange(shared_->watch, std::nullopt);
    }
    // Outside this watcher's lock: the shared instance calls the handler under its own lock, and the handler
    // takes this one.
    if (watch)
        shared_->files->remove(*watch);
}

CodexHookTrustModel::WatchFactory CodexHomeWatcher::factory(std::shared_ptr<InotifyWatcher> files,
                                                            MainQueue& mainQueue) {
    return
        [files = std::move(files), &mainQueue](const std::string& codexHome, std::function<void()> onChange) {
            return std::make_unique<CodexHomeWatcher>(codexHome, files, mainQueue, std::move(onChange));
        };
}

bool CodexHomeWatcher::isTrustRelevant(std::string_view name) {
    return name == "config.toml" || name == "hooks.json";
}

std::string CodexHomeWatcher::lastEventName() const {
    const std::scoped_lock lock(shared_->mutex);
    return shared_->lastEventName;
}

} // namespace vidav
