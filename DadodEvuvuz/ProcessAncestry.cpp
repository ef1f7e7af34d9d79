#include "DadodEvuvuz/ProcessAncestry.h"

#include "DadodEvuvuz/HookSocket.h"

#include "ZovirOrez/Bridge/TTYCapturePolicy.h"
#include "ZovirOrez/Platform/Pidfd.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidav {

Ancestry buildAncestry(std::int32_t startPID, std::size_t maxDepth) {
    Ancestry ancestry;
    std::int32_t pid = startPID;
    if (pid < 1)
        return ancestry;
    while (ancestry.size() < maxDepth) {
        if (std::ranges::find(ancestry, pid, &AncestorProcess::pid) != ancestry.end())
            break;
        ancestry.push_back({pid, ProcessInfo::executablePath(pid)});
        const auto stat = ProcessInfo::readStat(pid);
        if (!stat || stat->parentPID == 0)
            break;
        pid = stat->parentPID;
    }
    return ancestry;
}

std::optional<std::vector<std::string>> processArguments(std::int32_t pid) {
    return ProcessInfo::arguments(pid);
}

std::string detectTTY(std::int32_t trackedPID, std::span<const std::int32_t> ancestry) {
    // Opening /dev/tty tells whether this process has a controlling terminal at all. Its own name is no help
    // ("/dev/tty" whatever the device), so the device comes from the kernel's record of this process.
    const int descriptor = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor >= 0) {
        const auto own = ProcessInfo::controllingTerminalPath(::getpid());
        ::close(descriptor);
        if (auto path = TTYCapturePolicy::normalizedTTYPath(own))
            return *path;
    }
    for (const std::int32_t pid : TTYCapturePolicy::orderedCandidates(trackedPID, ancestry)) {
        const auto stat = ProcessInfo::readStat(pid);
        if (!stat || stat->ttyNumber == 0)
            continue;
        if (auto path = TTYCapturePolicy::normalizedTTYPath(ProcessInfo::terminalDevicePath(stat->ttyNumber)))
            return *path;
    }
    return {};
}

std::optional<std::string> findBinary(const std::string& name) {
    for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
        std::string candidate = folder + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

namespace {

using Clock = std::chrono::steady_clock;

/// Waits until `descriptor` is readable (or its other end closed), false when `deadline` passes first.
bool waitReadable(int descriptor, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry{descriptor, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

std::optional<std::string> runCommand(const std::string& executable,
                                      const std::vector<std::string>& arguments,
                                      std::chrono::milliseconds timeLimit) {
    const auto deadline = Clock::now() + timeLimit;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }
    runningCommandChild.store(child);

    // The end of the output is not the end of the process: the exit is awaited under the same limit, through
    // a descriptor that becomes readable when the child ends (on a kernel without one, the bridge's own
    // deadline is what bounds the wait).
    std::optional<std::string> output =
        recvAll(pipeEnds[0], [&] { return waitReadable(pipeEnds[0], deadline); });
    ::close(pipeEnds[0]);
    bool finished = false;
    if (output) {
        const auto exitDescriptor = openPidfd(child);
        finished = !exitDescriptor || waitReadable(*exitDescriptor, deadline);
        if (exitDescriptor)
            ::close(*exitDescriptor);
    }
    if (!finished)
        ::kill(child, SIGKILL);
    int status = 0;
    pid_t waited = 0;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    runningCommandChild.store(0);
    if (!finished || waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return trimmedNonEmpty(*output);
}

} // namespace vidav
