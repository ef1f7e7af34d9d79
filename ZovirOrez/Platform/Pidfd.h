// A process as a file descriptor (pidfd): it becomes readable when the process ends, and a signal sent
// through it never reaches a process that merely reuses an ended one's id. Kept apart from the I/O thread's
// watch (ProcessExitWatch) so that the bridge opens one without carrying Asio.
#pragma once

#include <expected>
#include <sys/types.h>

namespace vidav {

/// A pidfd for `pid`, close-on-exec; the error is the errno (ESRCH: no such process).
[[nodiscard]] std::expected<int, int> openPidfd(pid_t pid);

} // namespace vidav
