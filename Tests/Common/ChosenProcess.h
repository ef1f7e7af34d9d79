// A real process with a chosen executable path, argument vector (argv[0] too), folder and environment: a
// copy of dash at `executable` running `script`, which says "ready <pid>" and then waits on its standard
// input until the test ends it. A script can start further copies, so a chain of processes is a chain of
// "<copy> -c '…'" commands; each level's "ready" line comes up the same output.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vidav::testing {

class ChosenProcess {
public:
    /// Copies dash to `executable` (its folders made) unless a file is there already.
    static void placeShell(const std::filesystem::path& executable) {
        std::error_code error;
        std::filesystem::create_directories(executable.parent_path(), error);
        if (!std::filesystem::exists(executable))
            std::filesystem::copy_file("/bin/dash", executable, error);
        ASSERT_FALSE(error) << error.message();
    }

    /// Starts `argv` (its first element is argv[0] only; the program is `executable`) in `folder` with
    /// exactly `environment`, and reads `readyLines` "ready <pid>" lines, in the order the levels say them.
    ChosenProcess(const std::filesystem::path& executable, std::vector<std::string> argv,
                  const std::filesystem::path& folder, const std::map<std::string, std::string>& environment,
                  int readyLines = 1) {
        int input[2], output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> variables;
        for (const auto& [name, value] : environment)
            variables.push_back(name + "=" + value);
        std::vector<char*> argPointers, environmentPointers;
        for (std::string& argument : argv)
            argPointers.push_back(argument.data());
        argPointers.push_back(nullptr);
        for (std::string& variable : variables)
            environmentPointers.push_back(variable.data());
        environmentPointers.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argPointers.data(),
                                environmentPointers.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
        for (int line = 0; line < readyLines; ++line)
            readyPids_.push_back(readReadyPid());
    }
    ~ChosenProcess() { end(); }
    ChosenProcess(const ChosenProcess&) = delete;
    ChosenProcess& operator=(const ChosenProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// The pids the levels reported, in the order they said "ready".
    const std::vector<pid_t>& readyPids() const { return readyPids_; }

    /// Closes its input, so every level ends, and reaps it.
    void end() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
        if (output_ >= 0) {
            ::close(output_);
            output_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = 0;
        }
    }

    /// The script of a level that says it is ready and waits.
    static std::string waitingScript() { return "echo ready $$; read line; :"; }

private:
    pid_t readReadyPid() {
        std::string line;
        char byte = 0;
        while (::read(output_, &byte, 1) == 1 && byte != '\n')
            line += byte;
        EXPECT_TRUE(line.starts_with("ready ")) << line;
        return line.size() > 6 ? static_cast<pid_t>(std::stoi(line.substr(6))) : 0;
    }

    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::vector<pid_t> readyPids_;
};

} // namespace vidav::testing
