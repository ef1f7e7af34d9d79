// Starts Tests/Helpers/AgentStandIn as a process that looks like an agent: a copy of it is the executable of
// a Claude Code release under the temporary home ("~/.local/share/claude/versions/9.9.9").
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vidav::testing {

class AgentStandIn {
public:
    /// Where the copy lives: the executable of a Claude Code release.
    static std::string agentPath() {
        return std::string(std::getenv("HOME")) + "/.local/share/claude/versions/9.9.9";
    }

    /// Starts the copy of `program` with `arguments` (the mode first) in `folder`, and waits for its "ready".
    AgentStandIn(const std::string& program, std::vector<std::string> arguments,
                 const std::string& folder = "/") {
        const std::string path = agentPath();
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        // A running copy cannot be overwritten; an existing copy is the same program.
        if (!std::filesystem::exists(path))
            std::filesystem::copy_file(program, path, error);
        int input[2], output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        // Its own process group, so that what it starts ends with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        EXPECT_EQ(::posix_spawn(&pid_, path.c_str(), &actions, &attributes, pointers.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        char byte = 0;
        while (::read(output[0], &byte, 1) == 1 && byte != '\n')
            line_ += byte;
        ::close(output[0]);
        EXPECT_TRUE(line_.starts_with("ready")) << line_;
    }
    ~AgentStandIn() {
        ::close(input_);
        ::kill(-pid_, SIGKILL);
        reap();
    }
    AgentStandIn(const AgentStandIn&) = delete;
    AgentStandIn& operator=(const AgentStandIn&) = delete;

    pid_t pid() const { return pid_; }
    /// What followed "ready " on its line: the shell's pid in "shell" mode.
    std::string said() const { return line_.size() > 6 ? line_.substr(6) : std::string(); }
    /// Ends it and waits until it has ended; it stays a zombie until reaped.
    void kill() const {
        ::kill(pid_, SIGKILL);
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    }
    void reap() {
        if (reaped_)
            return;
        reaped_ = true;
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    std::string line_;
    bool reaped_ = false;
};

} // namespace vidav::testing
