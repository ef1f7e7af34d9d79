// A child process whose end and output are reported on the I/O thread: the ssh forwards of remote hosts, the
// stand-ins their tests start, and the Codex app-server, which also reads what we write to its input.
#pragma once

#include "ZovirOrez/Platform/ProcessRunner.h"

#include <asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace vidav {

/// How a reaped child ended.
struct ChildEnd {
    /// Its termination status (see terminationStatus): the exit status, or the number of the signal that
    /// ended it; -1 when it could not be reaped.
    int status = -1;
    /// The signal that ended it; 0 when it exited.
    int signal = 0;
};

/// A started child whose end is reported on the I/O thread. Safe to terminate from any thread, also after it
/// ended: the signal goes through the pidfd, never to a reused process id.
class WatchedChild {
public:
    /// Starts `command` with its standard error on a pipe when `onStderr` is given (else the null device),
    /// and likewise its standard output with `onStdout`. Each stream's handler receives each chunk read and
    /// an empty text at the end of the stream; `onExit` receives how it ended once the child is
    /// reaped. All run on the I/O thread. With `input` a pipe, `write` feeds the child's standard input.
    /// Absent when the child cannot be started; `startError` then receives the errno.
    [[nodiscard]] static std::shared_ptr<WatchedChild>
    start(asio::io_context& io, const ChildCommand& command, std::function<void(std::string)> onStderr,
          std::function<void(ChildEnd)> onExit, std::function<void(std::string)> onStdout = {},
          ChildInput input = ChildInput::nullDevice, int* startError = nullptr);
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    /// Sends SIGTERM unless the child was reaped already.
    void terminate();
    /// Queues `bytes` for the child's standard input; the writes happen on the I/O thread in the order
    /// queued, never blocking the caller. `done` (optional) runs there with the write's outcome: an error
    /// such as EPIPE when the child no longer reads, or a bad descriptor after the input was closed or never
    /// piped.
    void write(std::string bytes, std::function<void(std::error_code)> done = {});
    /// Closes standard input (after what was queued so far is written), sends SIGTERM, and SIGKILL when the
    /// child is still running `killAfter` later. The child is reaped either way.
    void end(std::chrono::milliseconds killAfter);
    bool running() const;
    /// The termination status once reaped (see terminationStatus); -1 before.
    int exitStatus() const;
    int pid() const;

    struct Impl;
    explicit WatchedChild(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace vidav
