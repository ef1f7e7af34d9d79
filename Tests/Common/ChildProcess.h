// A program a test starts in a process group of its own (a real agent and whatever it starts), with exactly
// the environment given and its output in a file.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vidav::testing {

/// `extra`, then this process's environment without what would tie a real agent to the terminal, multiplexer
/// or agent session the tests themselves run in, nor the variables `extra` sets.
inline std::vector<std::string> nestedRunEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries = extra;
    const auto setByExtra = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        return std::ranges::any_of(extra, [&](const std::string& given) {
            return std::string_view(given).substr(0, given.find('=')) == name;
        });
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("CLAUDE") || text.starts_with("ANTHROPIC_") || text.starts_with("CODEX_") ||
            text.starts_with("TMUX") || text.starts_with("ZELLIJ") || text.starts_with("VIDAV_DEBUG=") ||
            text.starts_with("VIDAV_SKIP=") || setByExtra(text))
            continue;
        entries.emplace_back(text);
    }
    return entries;
}

/// A child process in a process group of its own, with its output in a file. Whatever it started is killed
/// with it when the test ends early.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, const std::vector<std::string>& environment,
                 const std::filesystem::path& directory, const std::filesystem::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);

        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> entries = environment;
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        if (running())
            stop();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !status_; }
    /// Whether it has ended, without waiting.
    bool exited() {
        int status = 0;
        if (running() && ::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return !running();
    }

    /// The exit status once the process ended within `limit`; after that it and its group are killed.
    std::optional<int> waitFor(std::chrono::steady_clock::duration limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        while (running() && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (descriptor >= 0) {
                pollfd exited{descriptor, POLLIN, 0};
                ::poll(&exited, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            } else {
                pollfd none{-1, 0, 0};
                ::poll(&none, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
            }
        }
        if (descriptor >= 0)
            ::close(descriptor);
        if (running()) {
            stop();
            return std::nullopt;
        }
        return status_;
    }

    /// Kills the process and everything in its group.
    void stop() {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = -1;
    }

private:
    pid_t pid_ = 0;
    std::optional<int> status_;
};

} // namespace vidav::testing
