#include "Vidav/Terminal/ProcessRunner.h"

#include "ZovirOrez/Platform/SpawnSignals.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vidav::ProcessRunner {
namespace {

using Clock = std::chrono::steady_clock;

/// The inherited environment with `overrides` set over it, as "NAME=value" texts.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        if (!overrides.contains(std::string(name)))
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

/// The child's wait status once it has ended, polling until `deadline`; absent when it still runs then.
std::optional<int> reapBy(pid_t pid, Clock::time_point deadline) {
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1; // not our child any more; nothing to wait for
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/// Reads what is ready on `fd` into `out`; false once the write side is closed (or the read fails).
bool drain(int fd, std::string& out) {
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

/// Waits for output until EOF or `deadline`, whichever is first; false when `deadline` passed first.
bool readUntil(int fd, std::string& out, Clock::time_point deadline, pid_t pid, bool stopWhenChildEnds,
               std::optional<int>& status) {
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left, 50)));
        if (ready > 0 && !drain(fd, out))
            return true;
        if (stopWhenChildEnds && !status) {
            int raw = 0;
            if (::waitpid(pid, &raw, WNOHANG) == pid) {
                status = raw;
                return true;
            }
        }
    }
}

} // namespace

std::optional<std::string> run(const std::string& path, const std::vector<std::string>& args,
                               const std::optional<std::map<std::string, std::string>>& env,
                               double timeoutSeconds) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    const int readEnd = pipeFds[0], writeEnd = pipeFds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const SpawnSignals attributes{SIGPIPE, SIGTERM};

    std::vector<std::string> argTexts{path};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    auto argv = pointers(argTexts);
    std::vector<std::string> envTexts;
    std::vector<char*> envp;
    if (env) {
        envTexts = environmentWith(*env);
        envp = pointers(envTexts);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, attributes.get(), argv.data(),
                                      env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (spawned != 0) {
        ::close(readEnd);
        return std::nullopt;
    }
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)));
    std::string output;
    std::optional<int> status;
    const bool finished = readUntil(readEnd, output, deadline, pid, true, status);
    if (finished && !status)
        status = reapBy(pid, deadline); // output closed; the tool may still be exiting
    else if (finished)
        readUntil(readEnd, output, Clock::now() + std::chrono::seconds(1), pid, false, status);
    ::close(readEnd);

    if (!status) {
        ::kill(pid, SIGTERM);
        if (!reapBy(pid, Clock::now() + std::chrono::seconds(1))) {
            ::kill(pid, SIGKILL);
            int ignored = 0;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
        }
        return std::nullopt;
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::nullopt;
    return output;
}

} // namespace vidav::ProcessRunner
