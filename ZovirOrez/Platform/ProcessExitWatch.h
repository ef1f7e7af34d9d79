// Process exits as the kernel reports them, on the I/O thread: the one watch on a pidfd that the watched
// children and the agents' processes behind the cards share.
#pragma once

#include "ZovirOrez/Platform/Pidfd.h"

#include <asio/io_context.hpp>

#include <functional>
#include <memory>

namespace vidav {

/// Waits on the I/O thread for the process of a pidfd to end. The pending wait keeps the watch alive, so the
/// caller may hold it or let it go.
class ProcessExitWatch {
public:
    /// Takes `pidfd` over (it is closed once the watch has ended and nothing holds it any more). `onExit`
    /// runs once, on the I/O thread, when the process ends, unless cancel() came first.
    [[nodiscard]] static std::shared_ptr<ProcessExitWatch> start(asio::io_context& io, int pidfd,
                                                                 std::function<void()> onExit);
    ~ProcessExitWatch();
    ProcessExitWatch(const ProcessExitWatch&) = delete;
    ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;

    /// Ends the wait on the I/O thread; `onExit` will not run unless it is running already. Any thread;
    /// idempotent.
    void cancel();
    /// Sends `signal` through the watch's own pidfd, so only the watched process can receive it, also after
    /// the watch ended. Any thread.
    void signal(int signal) const;

    struct Impl;
    explicit ProcessExitWatch(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace vidav
