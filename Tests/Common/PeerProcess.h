// A peer program a test runs beside itself (a real agent, a loopback stand-in), ended by its pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vidav::testing {

/// A child started with `arguments` (the first an absolute path), this process's environment plus
/// `extraEnvironment` (earlier entries win), its output and errors into `output`. The destructor sends
/// SIGTERM, waits up to ten seconds, then sends SIGKILL; with `ownGroup` the child leads a process group of
/// its own and the destructor ends the whole group at once with SIGKILL.
class PeerProcess {
public:
    PeerProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                const std::filesystem::path& output, bool ownGroup = false)
        : ownGroup_(ownGroup) {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment(extraEnvironment);
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (ownGroup) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PeerProcess() {
        if (pid_ <= 0)
            return;
        if (ownGroup_) {
            ::kill(-pid_, SIGKILL); // the group outlives its reaped leader
            if (!reaped_)
                ::waitpid(pid_, nullptr, 0);
            return;
        }
        if (reaped_)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{2});
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// Whether the child has ended (it is reaped then), without waiting.
    bool exited() {
        if (!reaped_ && pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            reaped_ = true;
        return reaped_;
    }

private:
    pid_t pid_ = -1;
    bool ownGroup_ = false;
    bool reaped_ = false;
};

} // namespace vidav::testing
