// The reading side of the inotify instance: waiting on its descriptor on the I/O thread and draining the
// events queued there.
#pragma once

#include <asio/posix/stream_descriptor.hpp>

#include <sys/inotify.h>

#include <functional>
#include <memory>
#include <string_view>

namespace vidav::InotifyEvents {

/// Calls `readable` on the I/O thread each time `stream` has events, until the stream is closed; `owner`
/// (which owns the stream) is kept alive meanwhile.
void keepReading(asio::posix::stream_descriptor& stream, std::shared_ptr<void> owner,
                 std::function<void()> readable);

/// Reads every event queued on the non-blocking inotify descriptor `fd`, in order, with its name (empty for
/// an event on the watched file itself).
void drain(int fd, const std::function<void(const inotify_event& event, std::string_view name)>& each);

} // namespace vidav::InotifyEvents
