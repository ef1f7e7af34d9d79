// Child processes the remote-host code runs: ssh forwards watched on the I/O thread through a pidfd, and
// short ssh commands whose output is captured whole.
#pragma once

#include <asio/io_context.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vidav {

/// What to start: the program, its arguments (without the program itself) and its whole environment as
/// "NAME=value" texts. Standard input and output are the null device.
struct ChildCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

/// The process's own environment as "NAME=value" texts, with `name` set to `value` when a value is given.
std::vector<std::string> environmentWith(const std::string& name, const std::optional<std::string>& value);

/// How a child ended as one number: the exit status, or the signal number when a signal ended it.
int terminationStatus(int waitStatus);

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

/// The outcome of one captured command: both streams whole and the termination status (-1 when nothing ran).
struct CapturedRun {
    std::string standardOutput;
    std::string standardError;
    int status = -1;
    /// Why the child could not be started; empty when it ran.
    std::string startError;
};

/// Runs `command` and waits for it, draining both output pipes while it runs. A child that outlives
/// `timeoutSeconds`, or whose `stop` is requested, gets SIGTERM (SIGKILL a little later) and is reaped; its
/// status is then non-zero. A stopped run returns within about half a second.
CapturedRun runCaptured(const ChildCommand& command, double timeoutSeconds, std::stop_token stop = {});

} // namespace vidav
