#include "BridgeHarness.h"
#include "TestPaths.h"

#include "ZovirOrez/Bridge/CapturedEnvironment.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidav::testing {
namespace {

using Clock = std::chrono::steady_clock;

int pollTimeout(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

/// Every variable the bridge turns into a request key, plus its own switches.
constexpr std::array bridgeVariables{"TERM_PROGRAM",
                                     "__CFBundleIdentifier",
                                     "ITERM_SESSION_ID",
                                     "KITTY_WINDOW_ID",
                                     "TMUX",
                                     "TMUX_PANE",
                                     "CMUX_SURFACE_ID",
                                     "CMUX_WORKSPACE_ID",
                                     "ZELLIJ",
                                     "ZELLIJ_PANE_ID",
                                     "ZELLIJ_SESSION_NAME",
                                     "WEZTERM_PANE",
                                     "SUPERSET_WORKSPACE_ID",
                                     "SUPERSET_PANE_ID",
                                     "SUPERSET_TERMINAL_ID",
                                     "CLAUDE_CONFIG_DIR",
                                     "VIDAV_SKIP",
                                     "VIDAV_DEBUG"};

/// The path a system call names, when it is one that opens or reads a link by path.
std::optional<std::string> pathArgument(pid_t pid, const __ptrace_syscall_info& info) {
    std::optional<std::uint64_t> address;
    if (info.entry.nr == SYS_openat || info.entry.nr == SYS_readlinkat)
        address = info.entry.args[1];
#ifdef SYS_readlink
    if (info.entry.nr == SYS_readlink)
        address = info.entry.args[0];
#endif
#ifdef SYS_open
    if (info.entry.nr == SYS_open)
        address = info.entry.args[0];
#endif
    if (!address)
        return std::nullopt;
    std::array<char, 512> buffer{};
    iovec local{buffer.data(), buffer.size() - 1};
    iovec remote{reinterpret_cast<void*>(*address), buffer.size() - 1};
    if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) <= 0)
        return std::nullopt;
    return std::string(buffer.data());
}

bool alarmPending(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
            if (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGALRM - 1)))
                return true;
    return false;
}

/// Traces `pid` until its first system call on a path starting with `prefix`, holds it there until SIGALRM
/// is pending for it or `atMost` passes, then lets it go. Returns whether it got there. `seized` is kept
/// once the trace holds (or could not be made), so the caller can wait for it before the bridge gets its
/// input: a bridge fed first could pass the path before the trace began, on a busy machine.
bool holdAtPath(pid_t pid, const std::string& prefix, std::chrono::milliseconds atMost,
                std::promise<void>& seized) {
    const bool traced =
        ::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXIT) == 0 &&
        ::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0;
    seized.set_value();
    if (!traced)
        return false;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status))
            return false;
        const int event = status >> 16;
        if (event == PTRACE_EVENT_EXIT) {
            ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            return false;
        }
        int passOn = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                if (const auto path = pathArgument(pid, info); path && path->starts_with(prefix)) {
                    const auto until = Clock::now() + atMost;
                    while (!alarmPending(pid) && Clock::now() < until) {
                        pollfd none{-1, 0, 0};
                        ::poll(&none, 1, 20); // waiting on another process, not timing anything
                    }
                    ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                    return true;
                }
            }
        } else if (event == 0) {
            passOn = WSTOPSIG(status); // a signal on its way to the bridge
        }
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, passOn);
    }
}

} // namespace

ScriptedSocketServer::ScriptedSocketServer(std::filesystem::path path, Script script)
    : path_(std::move(path)), script_(std::move(script)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path_.string();
    if (listener_ < 0 || text.size() >= sizeof address.sun_path)
        throw std::runtime_error("cannot make the test socket");
    std::memcpy(address.sun_path, text.data(), text.size());
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("cannot listen on " + text + ": " + std::strerror(errno));
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    thread_ = std::thread([this] { serve(); });
}

ScriptedSocketServer::~ScriptedSocketServer() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    const char byte = 0;
    (void)!::write(wakeWrite_, &byte, 1);
    thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

bool ScriptedSocketServer::stopping() const {
    std::lock_guard guard(lock_);
    return stopping_;
}

std::vector<ScriptedSocketServer::Request> ScriptedSocketServer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::vector<ScriptedSocketServer::Request>
ScriptedSocketServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, timeout, [&] { return requests_.size() >= count; });
    return requests_;
}

std::size_t ScriptedSocketServer::bytesOfOpenRequest() const {
    std::lock_guard guard(lock_);
    return openRequestBytes_;
}

void ScriptedSocketServer::serve() {
    while (!stopping()) {
        std::array<pollfd, 2> fds{{{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            handle(connection);
    }
}

void ScriptedSocketServer::handle(int connection) {
    if (script_.hangUp) {
        ::close(connection);
        return;
    }
    Request request;
    request.connectedAt = Clock::now();
    std::array<char, 4096> buffer;
    // Read to end of input: the request is complete only then.
    for (;;) {
        std::array<pollfd, 2> fds{{{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}}};
        ::poll(fds.data(), fds.size(), -1);
        if (fds[1].revents != 0) {
            ::close(connection);
            return;
        }
        const ssize_t count = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        request.bytes.append(buffer.data(), static_cast<std::size_t>(count));
        std::lock_guard guard(lock_);
        openRequestBytes_ = request.bytes.size();
    }
    pollfd state{connection, POLLOUT, 0};
    ::poll(&state, 1, 0);
    request.halfClosed = (state.revents & POLLHUP) == 0;
    {
        std::lock_guard guard(lock_);
        requests_.push_back(request);
        openRequestBytes_ = 0;
    }
    changed_.notify_all();

    if (script_.silent) {
        // Hold the connection until the client goes away or the server stops.
        std::array<pollfd, 2> fds{{{connection, 0, 0}, {wakeRead_, POLLIN, 0}}}; // POLLHUP: fully closed
        while (::poll(fds.data(), fds.size(), -1) >= 0 && fds[0].revents == 0 && fds[1].revents == 0) {
        }
        ::close(connection);
        return;
    }
    pollfd wake{wakeRead_, POLLIN, 0};
    if (::poll(&wake, 1, static_cast<int>(script_.replyDelay.count())) > 0) {
        ::close(connection);
        return;
    }
    ::send(connection, script_.reply.data(), script_.reply.size(), MSG_NOSIGNAL);
    ::close(connection);
}

std::map<std::string, std::string> cleanBridgeEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const auto separator = text.find('=');
        if (separator != std::string::npos)
            variables.emplace(text.substr(0, separator), text.substr(separator + 1));
    }
    for (const char* name : bridgeVariables)
        variables.erase(name);
    for (const std::string_view name : CapturedEnvironment::keys)
        variables.erase(std::string(name));
    return variables;
}

std::vector<std::string> environmentEntries(const BridgeLaunch& launch) {
    auto variables = cleanBridgeEnvironment();
    for (const auto& [name, value] : launch.environment)
        variables[name] = value;
    for (const std::string& name : launch.unset)
        variables.erase(name);
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables)
        entries.push_back(name + "=" + value);
    return entries;
}

std::string bridgePath() {
    return vidav::testing::paths::bridge;
}

BridgeResult runBridge(const BridgeLaunch& launch) {
    std::signal(SIGPIPE, SIG_IGN);
    int input[2], output[2], error[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);

    const std::string program = launch.program.empty() ? bridgePath() : launch.program;
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = environmentEntries(launch);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    BridgeResult result;
    const auto started = Clock::now();
    result.startedAt = started;
    pid_t child = 0;
    int spawned = 0;
    if (launch.controllingTerminal || launch.alarmBlocked || launch.alarmIgnored) {
        // posix_spawn cannot give the child a controlling terminal nor ignore a signal this process handles;
        // between fork and exec only async-signal-safe calls are made.
        const std::optional<int> terminal = launch.controllingTerminal;
        child = ::fork();
        if (child == 0) {
            if (terminal) {
                ::setsid();
                ::ioctl(*terminal, TIOCSCTTY, 0);
            }
            if (launch.alarmBlocked) {
                sigset_t alarmOnly;
                sigemptyset(&alarmOnly);
                sigaddset(&alarmOnly, SIGALRM);
                ::sigprocmask(SIG_BLOCK, &alarmOnly, nullptr);
            }
            if (launch.alarmIgnored) {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                ::sigaction(SIGALRM, &ignore, nullptr);
            }
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(error[1], STDERR_FILENO);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        spawned = child < 0 ? errno : 0;
    } else {
        spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    if (spawned != 0)
        throw std::runtime_error("cannot start the bridge");
    result.pid = child;
    // The tracer must be one thread throughout; this one goes on feeding and draining the bridge meanwhile.
    std::thread tracer;
    if (launch.holdAtPath) {
        std::promise<void> seized;
        std::future<void> traceHolds = seized.get_future();
        tracer = std::thread([&, seized = std::move(seized)]() mutable {
            result.held = holdAtPath(child, *launch.holdAtPath, launch.holdAtMost, seized);
        });
        traceHolds.wait();
    }

    int inputFD = input[1];
    ::fcntl(inputFD, F_SETFL, O_NONBLOCK);
    std::string_view pending = launch.input;
    // The rest of the input, while it waits for its turn.
    std::optional<std::string_view> rest;
    if (!launch.restOfInput.empty())
        rest = launch.restOfInput;
    if (pending.empty() && !rest && !launch.keepInputOpen) {
        result.inputClosedAt = Clock::now(); // taken first: the bridge sees the end only after it
        ::close(inputFD);
        inputFD = -1;
    }
    const auto deadline = started + launch.giveUpAfter;
    int outFD = output[0], errFD = error[0];
    std::array<char, 4096> buffer;
    while (outFD >= 0 || errFD >= 0) {
        std::vector<pollfd> fds;
        if (outFD >= 0)
            fds.push_back({outFD, POLLIN, 0});
        if (errFD >= 0)
            fds.push_back({errFD, POLLIN, 0});
        if (inputFD >= 0 && pending.empty() && rest && launch.restWhen()) {
            pending = *rest;
            rest.reset();
        }
        if (inputFD >= 0 && !pending.empty())
            fds.push_back({inputFD, POLLOUT, 0});
        // While the rest waits, its condition is asked again every few milliseconds: it waits on another
        // process, it times nothing.
        const int wait = rest ? std::min(pollTimeout(deadline), 5) : pollTimeout(deadline);
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready == 0 && rest && pollTimeout(deadline) > 0)
            continue;
        if (ready == 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        for (const pollfd& fd : fds) {
            if (fd.revents == 0)
                continue;
            if (fd.fd == inputFD) {
                const ssize_t written = ::write(inputFD, pending.data(), pending.size());
                if (written > 0)
                    pending.remove_prefix(static_cast<std::size_t>(written));
                if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    pending = {};
                    rest.reset();
                }
                if (pending.empty() && !rest && !launch.keepInputOpen) {
                    result.inputClosedAt = Clock::now(); // taken first: the bridge sees the end only after it
                    ::close(inputFD);
                    inputFD = -1;
                }
                continue;
            }
            const ssize_t count = ::read(fd.fd, buffer.data(), buffer.size());
            std::string& sink = fd.fd == outFD ? result.standardOutput : result.standardError;
            if (count > 0) {
                sink.append(buffer.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(fd.fd);
                (fd.fd == outFD ? outFD : errFD) = -1;
            }
        }
    }
    if (tracer.joinable())
        tracer.join();
    int status = 0;
    ::waitpid(child, &status, 0);
    result.elapsed = Clock::now() - started;
    if (outFD >= 0)
        ::close(outFD);
    if (errFD >= 0)
        ::close(errFD);
    if (inputFD >= 0)
        ::close(inputFD);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace vidav::testing
