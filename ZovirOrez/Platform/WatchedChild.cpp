#include "ZovirOrez/Platform/WatchedChild.h"

#include "ZovirOrez/Platform/ProcessExitWatch.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include <array>
#include <atomic>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace vidav {

struct WatchedChild::Impl : std::enable_shared_from_this<WatchedChild::Impl> {
    /// One output stream of the child read to its end.
    struct Stream {
        Stream(asio::io_context& io, int fd, std::function<void(std::string)> handler)
            : pipe(io, fd), handler(std::move(handler)) {}
        asio::posix::stream_descriptor pipe;
        std::function<void(std::string)> handler;
        std::array<char, 4096> buffer{};
    };

    Impl(asio::io_context& io, pid_t pid, int pidfd, int stderrFd, std::function<void(std::string)> onStderr,
         int stdoutFd, std::function<void(std::string)> onStdout)
        : io(io), pid(pid), signalFd(::dup(pidfd)), exitFd(pidfd) {
        if (stderrFd >= 0)
            stderrStream.emplace(io, stderrFd, std::move(onStderr));
        if (stdoutFd >= 0)
            stdoutStream.emplace(io, stdoutFd, std::move(onStdout));
    }
    ~Impl() {
        if (signalFd >= 0)
            ::close(signalFd);
    }

    void watchExit() {
        // The pending wait holds the watch and, through its handler, this child until the child ends.
        (void)ProcessExitWatch::start(io, exitFd, [self = shared_from_this()] {
            const int status = reapChild(self->pid);
            self->status.store(status);
            self->reaped.store(true);
            if (self->onExit)
                self->onExit(status);
        });
    }

    void read(std::optional<Stream> Impl::*member) {
        Stream& stream = *(this->*member);
        stream.pipe.async_read_some(
            asio::buffer(stream.buffer),
            [self = shared_from_this(), member](const std::error_code& error, std::size_t got) {
                Stream& done = *((*self).*member);
                if (got > 0)
                    done.handler(std::string(done.buffer.data(), got));
                if (error) {
                    done.handler(std::string());
                    done.pipe.close();
                    return;
                }
                self->read(member);
            });
    }

    asio::io_context& io;
    pid_t pid;
    int signalFd;
    int exitFd;
    std::atomic<int> status{-1};
    std::atomic<bool> reaped{false};
    std::optional<Stream> stderrStream;
    std::optional<Stream> stdoutStream;
    std::function<void(int)> onExit;
};

WatchedChild::WatchedChild(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
WatchedChild::~WatchedChild() = default;

std::shared_ptr<WatchedChild> WatchedChild::start(asio::io_context& io, const ChildCommand& command,
                                                  std::function<void(std::string)> onStderr,
                                                  std::function<void(int)> onExit,
                                                  std::function<void(std::string)> onStdout) {
    const auto child = startChild(command, onStdout ? ChildOutput::pipe : ChildOutput::nullDevice,
                                  onStderr ? ChildOutput::pipe : ChildOutput::nullDevice);
    if (!child)
        return nullptr;
    auto impl = std::make_shared<Impl>(io, child->pid, child->pidfd, child->standardError,
                                       std::move(onStderr), child->standardOutput, std::move(onStdout));
    impl->onExit = std::move(onExit);
    impl->watchExit();
    asio::post(io, [impl] {
        if (impl->stderrStream)
            impl->read(&Impl::stderrStream);
        if (impl->stdoutStream)
            impl->read(&Impl::stdoutStream);
    });
    return std::make_shared<WatchedChild>(impl);
}

void WatchedChild::terminate() {
    if (!impl_->reaped.load())
        signalChild(impl_->signalFd, SIGTERM);
}

bool WatchedChild::running() const {
    return !impl_->reaped.load();
}

int WatchedChild::exitStatus() const {
    return impl_->status.load();
}

int WatchedChild::pid() const {
    return impl_->pid;
}

} // namespace vidav
