#include "ZovirOrez/Platform/WatchedChild.h"

#include "ZovirOrez/Platform/ProcessExitWatch.h"

#include <asio/bind_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include <array>
#include <atomic>
#include <csignal>
#include <deque>
#include <optional>
#include <sys/wait.h>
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

    /// One queued write to standard input.
    struct PendingWrite {
        std::string bytes;
        std::function<void(std::error_code)> done;
    };

    Impl(asio::io_context& io, pid_t pid, int pidfd, int stderrFd, std::function<void(std::string)> onStderr,
         int stdoutFd, std::function<void(std::string)> onStdout, int stdinFd)
        : io(io), strand(asio::make_strand(io)), pid(pid), signalFd(::dup(pidfd)), exitFd(pidfd),
          killTimer(io) {
        if (stderrFd >= 0)
            stderrStream.emplace(io, stderrFd, std::move(onStderr));
        if (stdoutFd >= 0)
            stdoutStream.emplace(io, stdoutFd, std::move(onStdout));
        if (stdinFd >= 0)
            input.emplace(io, stdinFd);
    }
    ~Impl() {
        if (signalFd >= 0)
            ::close(signalFd);
    }

    void watchExit() {
        // The pending wait holds the watch and, through its handler, this child until the child ends.
        (void)ProcessExitWatch::start(io, exitFd, [self = shared_from_this()] {
            const int waitStatus = reapChildWaitStatus(self->pid);
            const ChildEnd end{waitStatus < 0 ? -1 : terminationStatus(waitStatus),
                               waitStatus >= 0 && WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0};
            self->status.store(end.status);
            self->reaped.store(true);
            asio::post(self->strand, [self] { self->killTimer.cancel(); });
            if (self->onExit)
                self->onExit(end);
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

    /// On the strand: writes the queue's front, then the rest in order.
    void writeNext() {
        if (writing || writes.empty())
            return;
        if (!input || !input->is_open()) {
            failQueuedWrites(asio::error::bad_descriptor);
            return;
        }
        writing = true;
        asio::async_write(*input, asio::buffer(writes.front().bytes),
                          asio::bind_executor(
                              strand, [self = shared_from_this()](const std::error_code& error, std::size_t) {
                                  self->writing = false;
                                  auto written = std::move(self->writes.front());
                                  self->writes.pop_front();
                                  if (written.done)
                                      written.done(error);
                                  if (self->closeAfterWrites && self->writes.empty())
                                      self->closeInput();
                                  self->writeNext();
                              }));
    }

    void failQueuedWrites(std::error_code error) {
        while (!writes.empty()) {
            auto failed = std::move(writes.front());
            writes.pop_front();
            if (failed.done)
                failed.done(error);
        }
    }

    void closeInput() {
        if (input && input->is_open()) {
            std::error_code ignored;
            input->close(ignored);
        }
    }

    asio::io_context& io;
    asio::strand<asio::io_context::executor_type> strand;
    pid_t pid;
    int signalFd;
    int exitFd;
    std::atomic<int> status{-1};
    std::atomic<bool> reaped{false};
    std::optional<Stream> stderrStream;
    std::optional<Stream> stdoutStream;
    std::optional<asio::posix::stream_descriptor> input;
    std::deque<PendingWrite> writes;
    bool writing = false;
    bool closeAfterWrites = false;
    asio::steady_timer killTimer;
    std::function<void(ChildEnd)> onExit;
};

WatchedChild::WatchedChild(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
WatchedChild::~WatchedChild() = default;

std::shared_ptr<WatchedChild> WatchedChild::start(asio::io_context& io, const ChildCommand& command,
                                                  std::function<void(std::string)> onStderr,
                                                  std::function<void(ChildEnd)> onExit,
                                                  std::function<void(std::string)> onStdout, ChildInput input,
                                                  int* startError) {
    const auto child = startChild(command, onStdout ? ChildOutput::pipe : ChildOutput::nullDevice,
                                  onStderr ? ChildOutput::pipe : ChildOutput::nullDevice, input);
    if (!child) {
        if (startError != nullptr)
            *startError = child.error();
        return nullptr;
    }
    auto impl =
        std::make_shared<Impl>(io, child->pid, child->pidfd, child->standardError, std::move(onStderr),
                               child->standardOutput, std::move(onStdout), child->standardInput);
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

void WatchedChild::write(std::string bytes, std::function<void(std::error_code)> done) {
    asio::post(impl_->strand, [impl = impl_, bytes = std::move(bytes), done = std::move(done)]() mutable {
        impl->writes.push_back({std::move(bytes), std::move(done)});
        impl->writeNext();
    });
}

void WatchedChild::end(std::chrono::milliseconds killAfter) {
    asio::post(impl_->strand, [impl = impl_, killAfter] {
        if (impl->writes.empty())
            impl->closeInput();
        else
            impl->closeAfterWrites = true;
        if (impl->reaped.load())
            return;
        signalChild(impl->signalFd, SIGTERM);
        impl->killTimer.expires_after(killAfter);
        impl->killTimer.async_wait(asio::bind_executor(impl->strand, [impl](const std::error_code& error) {
            if (!error && !impl->reaped.load())
                signalChild(impl->signalFd, SIGKILL);
        }));
    });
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
