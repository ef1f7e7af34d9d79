#include "Vidav/CodexTrust/CodexHomeWatcher.h"

#include "ZovirOrez/Support/Log.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace vidav {

namespace {

// A write, a rename over, a create, a delete or a chmod of an entry; the *_SELF events when the folder
// itself goes, which takes the trust files with it.
constexpr std::uint32_t codexHomeWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                             IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

struct CodexHomeWatcher::Shared : std::enable_shared_from_this<CodexHomeWatcher::Shared> {
    Shared(asio::io_context& io, MainQueue& mainQueue, std::function<void()> onChange)
        : mainQueue(mainQueue), onChange(std::move(onChange)), stream(io) {}

    void waitForEvents() {
        stream.async_wait(asio::posix::stream_descriptor::wait_read,
                          [self = shared_from_this()](const std::error_code& error) {
                              if (error)
                                  return;
                              self->readEvents();
                              self->waitForEvents();
                          });
    }

    /// On the I/O thread: drains the queue and, when an event names a trust file, starts the window.
    void readEvents() {
        bool relevant = false;
        std::string lastName;
        bool sawAny = false;
        alignas(inotify_event) char buffer[16384];
        ssize_t got = 0;
        while ((got = ::read(stream.native_handle(), buffer, sizeof buffer)) > 0 ||
               (got < 0 && errno == EINTR)) {
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                const char* nameStart = buffer + at + sizeof(inotify_event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
                const std::string name =
                    event.len > 0 ? std::string(nameStart, ::strnlen(nameStart, event.len)) : std::string();
                sawAny = true;
                lastName = name;
                if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) != 0 ||
                    ((event.mask & IN_ISDIR) == 0 && isTrustRelevant(name)))
                    relevant = true;
            }
        }
        const std::scoped_lock lock(mutex);
        if (sawAny)
            lastEventName = lastName;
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

    MainQueue& mainQueue;
    std::function<void()> onChange;
    asio::posix::stream_descriptor stream;
    mutable std::mutex mutex;
    bool watching = false;
    bool cancelled = false;
    bool windowOpen = false;
    CancelHandle window;
    std::string lastEventName;
};

CodexHomeWatcher::CodexHomeWatcher(const std::string& codexHome, asio::io_context& io, MainQueue& mainQueue,
                                   std::function<void()> onChange)
    : shared_(std::make_shared<Shared>(io, mainQueue, std::move(onChange))) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        Logger("CodexTrust").error(std::string("cannot watch the Codex home: ") + std::strerror(errno));
        return;
    }
    // inotify follows a symbolic link to the folder and takes a trailing "/" as it is; a missing folder
    // fails here and is never watched.
    if (::inotify_add_watch(fd, codexHome.c_str(), codexHomeWatchMask | IN_ONLYDIR) < 0) {
        ::close(fd);
        return;
    }
    shared_->stream.assign(fd);
    shared_->watching = true;
    // The stream is touched on the I/O thread only from here on.
    asio::post(io, [shared = shared_] { shared->waitForEvents(); });
}

CodexHomeWatcher::~CodexHomeWatcher() {
    cancel();
}

bool CodexHomeWatcher::isWatching() const {
    const std::scoped_lock lock(shared_->mutex);
    return shared_->watching && !shared_->cancelled;
}

void CodexHomeWatcher::cancel() {
    {
        const std::scoped_lock lock(shared_->mutex);
        if (shared_->cancelled || !shared_->watching) {
            shared_->cancelled = true;
            return;
        }
        shared_->cancelled = true;
        shared_->window.cancel();
    }
    // The descriptor closes on the I/O thread, where its reads run.
    asio::post(shared_->stream.get_executor(), [shared = shared_] {
        std::error_code ignored;
        shared->stream.close(ignored);
    });
}

CodexHookTrustModel::WatchFactory CodexHomeWatcher::factory(asio::io_context& io, MainQueue& mainQueue) {
    return [&io, &mainQueue](const std::string& codexHome, std::function<void()> onChange) {
        return std::make_unique<CodexHomeWatcher>(codexHome, io, mainQueue, std::move(onChange));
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
