#include "ZovirOrez/Platform/ProcessExitWatch.h"

#include "ZovirOrez/Platform/ProcessRunner.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <unistd.h>
#include <utility>

namespace vidav {

struct ProcessExitWatch::Impl : std::enable_shared_from_this<ProcessExitWatch::Impl> {
    Impl(asio::io_context& io, int pidfd, std::function<void()> onExit)
        : pidfd(pidfd), descriptor(io, pidfd), onExit(std::move(onExit)) {}
    // The reactor lets go of the descriptor when the wait ends; the descriptor itself stays open until the
    // last holder goes, so a signal sent through it meanwhile never reaches a process that reuses the id.
    ~Impl() {
        if (descriptor.is_open())
            descriptor.release();
        ::close(pidfd);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void wait() {
        if (cancelled.load())
            return;
        descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                              [self = shared_from_this()](const std::error_code& error) {
                                  if (error == asio::error::operation_aborted || self->cancelled.load())
                                      return;
                                  self->descriptor.release();
                                  // Once: what the handler holds goes with it.
                                  if (auto handler = std::exchange(self->onExit, nullptr))
                                      handler();
                              });
    }

    const int pidfd;
    asio::posix::stream_descriptor descriptor;
    std::function<void()> onExit;
    std::atomic<bool> cancelled{false};
};

ProcessExitWatch::ProcessExitWatch(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
ProcessExitWatch::~ProcessExitWatch() = default;

std::shared_ptr<ProcessExitWatch> ProcessExitWatch::start(asio::io_context& io, int pidfd,
                                                          std::function<void()> onExit) {
    auto impl = std::make_shared<Impl>(io, pidfd, std::move(onExit));
    // The descriptor belongs to the I/O thread from here on.
    asio::post(io, [impl] { impl->wait(); });
    return std::make_shared<ProcessExitWatch>(impl);
}

void ProcessExitWatch::cancel() {
    if (impl_->cancelled.exchange(true))
        return;
    asio::post(impl_->descriptor.get_executor(), [impl = impl_] {
        if (impl->descriptor.is_open())
            impl->descriptor.release();
        impl->onExit = nullptr;
    });
}

void ProcessExitWatch::signal(int signal) const {
    signalChild(impl_->pidfd, signal);
}

} // namespace vidav
