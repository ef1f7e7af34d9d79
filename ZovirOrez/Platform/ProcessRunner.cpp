#include "ZovirOrez/Platform/ProcessRunner.h"

#include "ZovirOrez/Platform/Pidfd.h"

#include "ZovirOrez/Platform/SpawnSignals.h"
#include "ZovirOrez/Support/Text.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidav {
namespace {

using RunnerClock = std::chrono::steady_clock;

std::vector<char*> runnerPointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

void closeIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

/// A pipe for one output stream when asked for; false (with errno set) when the pipe cannot be made.
bool openOutputPipe(ChildOutput output, int (&fds)[2]) {
    return output != ChildOutput::pipe || ::pipe2(fds, O_CLOEXEC) == 0;
}

void addOutputAction(posix_spawn_file_actions_t& actions, ChildOutput output, int writeEnd, int target) {
    if (writeEnd >= 0)
        posix_spawn_file_actions_adddup2(&actions, writeEnd, target);
    else if (output == ChildOutput::nullDevice)
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
}

// The child alone, or its whole group while the child is not yet reaped (its id cannot be reused until then).
void signalRun(const StartedChild& child, bool group, int signal) {
    if (group)
        ::kill(-child.pid, signal);
    else
        signalChild(child.pidfd, signal);
}

/// Reads what `fd` holds now into `sink`; closes it and sets it to -1 at the end of the stream or on an
/// error. False when the sink and `other` together have grown past `cap` (the descriptor is closed then too).
bool readReady(int& fd, std::string& sink, const std::string& other, std::size_t cap) {
    pollfd probe{fd, POLLIN, 0};
    if (::poll(&probe, 1, 0) <= 0)
        return true;
    char chunk[16384];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0)
        sink.append(chunk, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
        closeIfOpen(fd);
    if (sink.size() + other.size() <= cap)
        return true;
    // Closing our end also ends a writer that ignores SIGTERM: its next write meets SIGPIPE.
    closeIfOpen(fd);
    return false;
}

RunnerClock::duration seconds(double value) {
    return std::chrono::duration_cast<RunnerClock::duration>(
        std::chrono::duration<double>(std::max(value, 0.0)));
}

/// Waits for a started child, draining its pipes into `result`, under the limits and the stop.
void waitCapturing(StartedChild child, bool group, CapturedRun& result, const CaptureLimits& limits,
                   const std::stop_token& stop) {
    const auto deadline = RunnerClock::now() + seconds(limits.timeoutSeconds);
    std::optional<RunnerClock::time_point> killAt;
    std::optional<RunnerClock::time_point> drainUntil;
    int fds[2] = {child.standardOutput, child.standardError};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    bool exited = false;
    bool stopping = false;
    while (true) {
        const auto now = RunnerClock::now();
        if (!exited && !killAt && (now >= deadline || stop.stop_requested() || result.outputOverflowed)) {
            stopping = stop.stop_requested();
            result.endedEarly = true;
            signalRun(child, group, SIGTERM);
            // A stop is the application quitting: it waits for nobody.
            const auto grace = seconds(limits.terminationGraceSeconds);
            killAt = now + (stopping ? std::min<RunnerClock::duration>(grace, std::chrono::milliseconds(200))
                                     : grace);
        }
        if (!exited && killAt && now >= *killAt) {
            signalRun(child, group, SIGKILL);
            killAt = RunnerClock::time_point::max();
        }
        if (exited && (fds[0] < 0 && fds[1] < 0))
            break;
        if (drainUntil && (now >= *drainUntil || stopping))
            break; // a grandchild holds a pipe open; what it writes later is not ours to wait for
        std::array<pollfd, 3> waiting{};
        nfds_t count = 0;
        for (const int fd : fds)
            if (fd >= 0)
                waiting[count++] = {fd, POLLIN, 0};
        if (!exited)
            waiting[count++] = {child.pidfd, POLLIN, 0};
        ::poll(waiting.data(), count, 50);
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0 && !readReady(fds[i], *sinks[i], *sinks[1 - i], limits.outputBytes)) {
                result.outputOverflowed = true;
                sinks[i]->resize(limits.outputBytes - std::min(limits.outputBytes, sinks[1 - i]->size()));
            }
        if (!exited) {
            pollfd probe{child.pidfd, POLLIN, 0};
            if (::poll(&probe, 1, 0) > 0) {
                if (group)
                    ::kill(-child.pid, SIGKILL); // the helpers left behind; the unreaped child keeps the id
                // Once reaped, the id may be another process's: no handler may signal it from here on.
                if (limits.runningChild != nullptr)
                    limits.runningChild->store(0);
                result.status = reapChild(child.pid);
                exited = true;
                drainUntil = RunnerClock::now() + std::chrono::seconds(1);
            }
        }
    }
    for (int& fd : fds)
        closeIfOpen(fd);
    closeIfOpen(child.pidfd);
}

CapturedRun runWith(const ChildCommand& command, ChildOutput standardError, const CaptureLimits& limits,
                    const std::stop_token& stop) {
    CapturedRun result;
    auto child = startChild(command, ChildOutput::pipe, standardError);
    if (!child) {
        result.startError = std::strerror(child.error());
        return result;
    }
    if (limits.runningChild != nullptr)
        limits.runningChild->store(child->pid);
    waitCapturing(*child, command.ownProcessGroup, result, limits, stop);
    if (limits.runningChild != nullptr)
        limits.runningChild->store(0);
    return result;
}

} // namespace

namespace {

std::mutex childVariablesMutex;
/// The variables whose value for children is not the process's own, absent for one they do not get.
std::map<std::string, std::optional<std::string>>& childVariables() {
    static std::map<std::string, std::optional<std::string>> variables;
    return variables;
}

} // namespace

void setForChildren(const std::string& name, std::optional<std::string> value) {
    const std::lock_guard lock(childVariablesMutex);
    childVariables()[name] = std::move(value);
}

void inheritByChildren(const std::string& name) {
    const std::lock_guard lock(childVariablesMutex);
    childVariables().erase(name);
}

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::optional<std::string>> forChildren;
    {
        const std::lock_guard lock(childVariablesMutex);
        forChildren = childVariables();
    }
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        if (!overrides.contains(name) && !forChildren.contains(name))
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : forChildren)
        if (value && !overrides.contains(name))
            entries.push_back(name + "=" + *value);
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<std::string> environmentWith(const std::string& name, const std::optional<std::string>& value) {
    if (!value)
        return environmentWith(std::map<std::string, std::string>{});
    return environmentWith(std::map<std::string, std::string>{{name, *value}});
}

int terminationStatus(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return -1;
}

int reapChildWaitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

int reapChild(pid_t pid) {
    const int status = reapChildWaitStatus(pid);
    return status < 0 ? -1 : terminationStatus(status);
}

void signalChild(int pidfd, int signal) {
    if (pidfd >= 0)
        ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

std::expected<StartedChild, int> startChild(const ChildCommand& command, ChildOutput standardOutput,
                                            ChildOutput standardError, ChildInput standardInput) {
    int outFds[2] = {-1, -1};
    int errFds[2] = {-1, -1};
    int inFds[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* fd : {&outFds[0], &outFds[1], &errFds[0], &errFds[1], &inFds[0], &inFds[1]})
            closeIfOpen(*fd);
    };
    const bool inputPiped = standardInput == ChildInput::nullDevice || ::pipe2(inFds, O_CLOEXEC) == 0;
    if (!inputPiped || !openOutputPipe(standardOutput, outFds) || !openOutputPipe(standardError, errFds)) {
        const int error = errno;
        closeAll();
        return std::unexpected(error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inFds[0] >= 0)
        posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    addOutputAction(actions, standardOutput, outFds[1], STDOUT_FILENO);
    addOutputAction(actions, standardError, errFds[1], STDERR_FILENO);
    if (!command.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, command.workingDirectory.c_str());
    SpawnSignals attributes{SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGALRM};
    if (command.ownProcessGroup)
        attributes.startNewProcessGroup();
    std::vector<std::string> argTexts{command.program};
    argTexts.insert(argTexts.end(), command.arguments.begin(), command.arguments.end());
    auto argv = runnerPointers(argTexts);
    std::vector<std::string> envTexts = command.environment;
    auto envp = runnerPointers(envTexts);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, command.program.c_str(), &actions, attributes.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own copies of the write ends; ours would keep the pipes from ever ending.
    closeIfOpen(outFds[1]);
    closeIfOpen(errFds[1]);
    closeIfOpen(inFds[0]);
    if (spawned != 0) {
        closeAll();
        return std::unexpected(spawned);
    }
    const auto pidfd = openPidfd(pid);
    if (!pidfd) {
        ::kill(pid, SIGKILL);
        reapChild(pid);
        closeAll();
        return std::unexpected(pidfd.error());
    }
    return StartedChild{pid, *pidfd, outFds[0], errFds[0], inFds[1]};
}

CapturedRun runCaptured(const ChildCommand& command, double timeoutSeconds, std::stop_token stop) {
    return runWith(command, ChildOutput::pipe, CaptureLimits{.timeoutSeconds = timeoutSeconds}, stop);
}

CapturedRun runCaptured(const ChildCommand& command, const CaptureLimits& limits, std::stop_token stop) {
    return runWith(command, ChildOutput::pipe, limits, stop);
}

namespace ProcessRunner {

std::optional<std::string> run(const std::string& path, const std::vector<std::string>& args,
                               const std::optional<std::map<std::string, std::string>>& env,
                               double timeoutSeconds) {
    const ChildCommand command{path, args,
                               environmentWith(env.value_or(std::map<std::string, std::string>{}))};
    CapturedRun ran =
        runWith(command, ChildOutput::nullDevice, CaptureLimits{.timeoutSeconds = timeoutSeconds}, {});
    if (!ran.startError.empty() || ran.endedEarly || ran.outputOverflowed || ran.status != 0)
        return std::nullopt;
    return std::move(ran.standardOutput);
}

bool startDetached(const std::string& path, const std::vector<std::string>& args) {
    // The shell's arguments stay words of their own: nothing of the path or the arguments is read as shell.
    std::vector<std::string> arguments{"-c", R"(exec "$0" "$@" &)", path};
    arguments.insert(arguments.end(), args.begin(), args.end());
    const auto shell = startChild({"/bin/sh", std::move(arguments), environmentWith({})},
                                  ChildOutput::nullDevice, ChildOutput::nullDevice);
    if (!shell)
        return false;
    ::close(shell->pidfd);
    reapChild(shell->pid);
    return true;
}

std::optional<std::string> ttyFromPsOutput(std::string_view output) {
    if (!isValidUTF8(output))
        return std::nullopt;
    std::string device = trimmed(output);
    if (device.empty() || device == "?" || device == "??")
        return std::nullopt;
    if (!device.starts_with("/dev/"))
        device.insert(0, "/dev/");
    return device;
}

std::optional<std::string> ttyForPid(std::int32_t pid) {
    if (pid < 1)
        return std::nullopt;
    const auto output = run("/bin/ps", {"-o", "tty=", "-p", std::to_string(pid)}, std::nullopt, 5.0);
    if (!output)
        return std::nullopt;
    return ttyFromPsOutput(*output);
}

} // namespace ProcessRunner

} // namespace vidav
