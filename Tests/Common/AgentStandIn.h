// Starts Tests/Helpers/AgentStandIn as a process that looks like an agent: a copy of it is the executable of
// a Claude Code release under the temporary home ("~/.local/share/claude/versions/9.9.9").
#pragma once

#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vidav::testing {

class AgentStandIn {
public:
    /// Where the copy lives: the executable of a Claude Code release.
    static std::string agentPath() {
        return std::string(std::getenv("HOME")) + "/.local/share/claude/versions/9.9.9";
    }

    /// Starts the copy of `program` at `path` (another agent's executable, when given) with `arguments` (see
    /// the helper for its modes; arguments after the mode are only shown), this process's environment with
    /// `environment` set over it, and waits for its "ready".
    AgentStandIn(const std::string& program, std::vector<std::string> arguments,
                 const std::string& path = agentPath(),
                 const std::map<std::string, std::string>& environment = {}) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        // A running copy cannot be overwritten; an existing copy is the same program.
        if (!std::filesystem::exists(path))
            std::filesystem::copy_file(program, path, error);
        auto child = startChild({path, std::move(arguments), environmentWith(environment)}, ChildOutput::pipe,
                                ChildOutput::nullDevice);
        EXPECT_TRUE(child.has_value());
        if (!child)
            return;
        child_ = *child;
        char byte = 0;
        while (::read(child_.standardOutput, &byte, 1) == 1 && byte != '\n')
            line_ += byte;
        EXPECT_TRUE(line_.starts_with("ready")) << line_;
    }
    ~AgentStandIn() {
        kill();
        reap();
        for (const int descriptor : {child_.pidfd, child_.standardOutput})
            if (descriptor >= 0)
                ::close(descriptor);
    }
    AgentStandIn(const AgentStandIn&) = delete;
    AgentStandIn& operator=(const AgentStandIn&) = delete;

    pid_t pid() const { return child_.pid; }
    /// What followed "ready " on its line: the shell's pid in "shell" mode.
    std::string said() const { return line_.size() > 6 ? line_.substr(6) : std::string(); }

    /// Ends it, and whatever it started, and waits until it has ended; it stays a zombie until reaped.
    void kill() {
        if (killed_ || child_.pid <= 0)
            return;
        killed_ = true;
        killDescendants(child_.pid);
        signalChild(child_.pidfd, SIGKILL);
        siginfo_t info{};
        while (::waitid(P_PIDFD, static_cast<id_t>(child_.pidfd), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
    }
    void reap() {
        if (reaped_ || child_.pid <= 0)
            return;
        reaped_ = true;
        reapChild(child_.pid);
    }

private:
    static void killDescendants(pid_t pid) {
        for (const std::int32_t child : ProcessInfo::childPids(pid)) {
            killDescendants(child);
            ::kill(child, SIGKILL);
        }
    }

    StartedChild child_;
    std::string line_;
    bool killed_ = false;
    bool reaped_ = false;
};

} // namespace vidav::testing
