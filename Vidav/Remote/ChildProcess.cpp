#include "Vidav/Remote/ChildProcess.h"

#include "ZovirOrez/Platform/SpawnSignals.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidav {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void signalThrough(int pidfd, int signal) {
    if (pidfd >= 0)
        ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

/// Starts `command` with standard input on the null device and standard output and error on `stdoutFd` and
/// `stderrFd` (-1: the null device). Gives the pid, or the spawn error number as a negative value.
pid_t spawn(const ChildCommand& command, int stdoutFd, int stderrFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const SpawnSignals attributes{SIGPIPE, SIGTERM};

    std::vector<std::string> argTexts{command.program};
    argTexts.insert(argTexts.end(), command.arguments.begin(), command.arguments.end());
    auto argv = pointers(argTexts);
    std::vector<std::string> envTexts = command.environment;
    auto envp = pointers(envTexts);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, command.program.c_str(), &actions, attributes.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -spawned;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return terminationStatus(status);
}

} // namespace

std::vector<std::string> environmentWith(const std::string& name, const std::optional<std::string>& value) {
    std::vector<std::string> entries;
    const std::string prefix = name + "=";
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        if (!value || !text.starts_with(prefix))
            entries.emplace_back(text);
    }
    if (value)
        entries.push_back(prefix + *value);
    return entries;
}

int terminationStatus(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return -1;
}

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
        : pid(pid), signalFd(::dup(pidfd)), exitWatch(io, pidfd) {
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
        exitWatch.async_wait(asio::posix::stream_descriptor::wait_read,
                             [self = shared_from_this()](const std::error_code& error) {
                                 if (error == asio::error::operation_aborted)
                                     return;
                                 const int status = reap(self->pid);
                                 self->status.store(status);
                                 self->reaped.store(true);
                                 self->exitWatch.close();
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

    pid_t pid;
    int signalFd;
    std::atomic<int> status{-1};
    std::atomic<bool> reaped{false};
    asio::posix::stream_descriptor exitWatch;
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
    int errFds[2] = {-1, -1};
    int outFds[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* fd : {&errFds[0], &errFds[1], &outFds[0], &outFds[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    };
    if ((onStderr && ::pipe2(errFds, O_CLOEXEC) != 0) || (onStdout && ::pipe2(outFds, O_CLOEXEC) != 0)) {
        closeAll();
        return nullptr;
    }
    const pid_t pid = spawn(command, outFds[1], errFds[1]);
    for (int* writeEnd : {&errFds[1], &outFds[1]})
        if (*writeEnd >= 0) {
            ::close(*writeEnd);
            *writeEnd = -1;
        }
    if (pid < 0) {
        closeAll();
        return nullptr;
    }
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        ::kill(pid, SIGKILL);
        reap(pid);
        closeAll();
        return nullptr;
    }
    auto impl = std::make_shared<Impl>(io, pid, pidfd, errFds[0], std::move(onStderr), outFds[0],
                                       std::move(onStdout));
    impl->onExit = std::move(onExit);
    asio::post(io, [impl] {
        impl->watchExit();
        if (impl->stderrStream)
            impl->read(&Impl::stderrStream);
        if (impl->stdoutStream)
            impl->read(&Impl::stdoutStream);
    });
    return std::make_shared<WatchedChild>(impl);
}

void WatchedChild::terminate() {
    if (!impl_->reaped.load())
        signalThrough(impl_->signalFd, SIGTERM);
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

CapturedRun runCaptured(const ChildCommand& command, double timeoutSeconds, std::stop_token stop) {
    CapturedRun result;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        result.startError = std::strerror(errno);
        return result;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.startError = std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    const pid_t pid = spawn(command, outPipe[1], errPipe[1]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        result.startError = std::strerror(-pid);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    const int pidfd = pidfdOpen(pid);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)));
    std::optional<Clock::time_point> killAt;
    std::optional<Clock::time_point> drainUntil;
    int fds[2] = {outPipe[0], errPipe[0]};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    bool exited = false;
    bool stopping = false;
    while (true) {
        const auto now = Clock::now();
        if (!exited && !killAt && (now >= deadline || stop.stop_requested())) {
            stopping = stop.stop_requested();
            signalThrough(pidfd, SIGTERM);
            // A stop is the application quitting: it waits for nobody.
            killAt = now + (stopping ? std::chrono::milliseconds(200) : std::chrono::milliseconds(1000));
        }
        if (!exited && killAt && now >= *killAt) {
            signalThrough(pidfd, SIGKILL);
            killAt = Clock::time_point::max();
        }
        if (exited && (fds[0] < 0 && fds[1] < 0))
            break;
        if (drainUntil && (now >= *drainUntil || stopping))
            break; // a grandchild holds a pipe open; what it writes later is not ours to wait for
        std::array<pollfd, 3> waiting{};
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0)
                waiting[count++] = {fds[i], POLLIN, 0};
        if (!exited)
            waiting[count++] = {pidfd, POLLIN, 0};
        ::poll(waiting.data(), count, 50);
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0)
                continue;
            pollfd probe{fds[i], POLLIN, 0};
            if (::poll(&probe, 1, 0) <= 0)
                continue;
            char chunk[16384];
            const ssize_t got = ::read(fds[i], chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
        if (!exited) {
            pollfd probe{pidfd, POLLIN, 0};
            if (pidfd < 0 || ::poll(&probe, 1, 0) > 0) {
                result.status = reap(pid);
                exited = true;
                drainUntil = Clock::now() + std::chrono::seconds(1);
            }
        }
    }
    for (const int fd : fds)
        if (fd >= 0)
            ::close(fd);
    if (pidfd >= 0)
        ::close(pidfd);
    return result;
}

} // namespace vidav
