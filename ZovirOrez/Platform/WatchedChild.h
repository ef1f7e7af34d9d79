// A child process whose end and output are reported on the I/O thread: the ssh forwards of remote hosts and
// the stand-ins their tests start.
#pragma once

#include "ZovirOrez/Platform/ProcessRunner.h"

#include <asio/io_context.hpp>

#include <functional>
#include <memory>
#include <string>

namespace vidav {

/// A started child whose end is reported on the I/O thread. Safe to terminate from any thread, also after it
/// ended: the signal goes through the pidfd, never to a reused process id.
class WatchedChild {
public:
    /// Starts `command` with its standard error on a pipe when `onStderr` is given (else the null device),
    /// and likewise its standard output with `onStdout`. Each stream's handler receives each chunk read and
    /// an empty text at the end of the stream; `onExit` receives the termination status once the child is
    /// reaped. All run on the I/O thread. Absent when the child cannot be started.
    [[nodiscard]] static std::shared_ptr<WatchedChild>
    start(asio::io_context& io, const ChildCommand& command, std::function<void(std::string)> onStderr,
          std::function<void(int)> onExit, std::function<void(std::string)> onStdout = {});
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    /// Sends SIGTERM unless the child was reaped already.
    void terminate();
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
