#include "ZovirOrez/Platform/ProcessExitWatch.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <utility>

namespace vidav {

struct ProcessExitWatch::Impl : std::enable_shared_from_this<ProcessExitWatch::Impl> {
    Impl(asio::io_context& io, int pidfd, std::function<void()> onExit)
        : descriptor(io, pidfd), onExit(std::move(onExit)) {}

    void wait() {
        if (cancelled.load())
            return;
        descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                              [self = shared_from_this()](const std::error_code& error) {
                                  if (error == asio::error::operation_aborted || self->cancelled.load())
                                      return;
                                  self->descriptor.close();
                                  // Once: what the handler holds goes with it.
                                  if (auto handler = std::exchange(self->onExit, nullptr))
                                      handler();
                              });
    }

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
        impl->descriptor.close();
        impl->onExit = nullptr;
    });
}

} // namespace vidav
