#include "ZovirOrez/Platform/InotifyEvents.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vidav::InotifyEvents {

void keepReading(asio::posix::stream_descriptor& stream, std::shared_ptr<void> owner,
                 std::function<void()> readable) {
    stream.async_wait(asio::posix::stream_descriptor::wait_read,
                      [&stream, owner = std::move(owner),
                       readable = std::move(readable)](const std::error_code& error) mutable {
                          if (error)
                              return;
                          readable();
                          keepReading(stream, std::move(owner), std::move(readable));
                      });
}

void drain(int fd, const std::function<void(const inotify_event& event, std::string_view name)>& each) {
    alignas(inotify_event) char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            each(event,
                 event.len > 0 ? std::string_view(name, ::strnlen(name, event.len)) : std::string_view());
        }
    }
}

} // namespace vidav::InotifyEvents
