// The one thread that runs sockets, child-process pipes, process exits, file watches and I/O timers.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <optional>
#include <thread>

namespace vidav {

/// Owns an Asio io_context and the thread that runs it. The context keeps running while idle until stop()
/// or destruction; handlers must hand anything that touches session state to the MainQueue.
class IoThread {
public:
    IoThread();
    ~IoThread();

    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    asio::io_context& context() { return context_; }

    /// Stops the loop and joins the thread. Pending handlers are not run. Idempotent.
    void stop();

private:
    asio::io_context context_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    std::thread thread_;
};

} // namespace vidav
