// A private X desktop for tests and benchmarks: Xvfb on a display number of its own, optionally a window
// manager, and client programs started on it. Everything started here is ended when the desktop goes.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidav::testing {

class X11Desktop {
public:
    /// Starts Xvfb with one screen of `screenSize` ("1920x1080x24"); `ok()` tells whether it came up.
    explicit X11Desktop(const std::string& screenSize = "1920x1080x24") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        // The server writes its display number to this descriptor once it accepts clients.
        const int writeEnd = fcntl(fds[1], F_DUPFD, 10);
        const std::string fdText = std::to_string(writeEnd);
        server_ =
            spawn({"Xvfb", "-displayfd", fdText, "-nolisten", "tcp", "-screen", "0", screenSize}, false);
        close(writeEnd);
        close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && poll(&ready, 1, 200) >= 0) {
            char buffer[16];
            const ssize_t count = ready.revents != 0 ? read(fds[0], buffer, sizeof buffer) : -1;
            if (count > 0)
                number.append(buffer, static_cast<std::size_t>(count));
            if (count == 0 || number.find('\n') != std::string::npos)
                break;
        }
        close(fds[0]);
        if (!number.empty() && number.back() == '\n')
            display_ = ":" + number.substr(0, number.size() - 1);
    }
    ~X11Desktop() {
        for (auto pid = clients_.rbegin(); pid != clients_.rend(); ++pid)
            end(*pid);
        if (server_ > 0)
            end(server_);
    }
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

    /// Starts a client on the desktop; its pid, or -1.
    pid_t start(const std::vector<std::string>& argv) {
        const pid_t pid = spawn(argv, true);
        if (pid > 0)
            clients_.push_back(pid);
        return pid;
    }

    /// Ends one client started here and forgets it.
    void stop(pid_t pid) {
        std::erase(clients_, pid);
        end(pid);
    }

    /// Runs a command on the desktop to its end and gives its standard output, absent when it failed.
    std::optional<std::string> run(const std::string& command) const {
        const std::string line = "export DISPLAY=" + display_ + "; " + command + " 2>/dev/null";
        FILE* pipe = popen(line.c_str(), "r");
        if (pipe == nullptr)
            return std::nullopt;
        std::string output;
        char buffer[4096];
        std::size_t count = 0;
        while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, count);
        return pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
    }

    /// Asks `condition` until it holds or `limit` has passed; whether it held. For waiting on other programs
    /// (a window manager taking over, a window mapping), never for timing.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    /// Starts openbox and waits until it manages the screen.
    bool startWindowManager() {
        if (start({"openbox", "--sm-disable"}) <= 0)
            return false;
        return waitFor([this] { return run("wmctrl -m").has_value(); });
    }

    /// The number of client windows the window manager lists.
    std::size_t managedWindowCount() const {
        const auto listed = run("wmctrl -l");
        if (!listed)
            return 0;
        std::size_t lines = 0;
        for (const char c : *listed)
            lines += c == '\n' ? 1 : 0;
        return lines;
    }

private:
    pid_t spawn(const std::vector<std::string>& argv, bool onDisplay) const {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string(*entry).rfind("DISPLAY=", 0) != 0)
                environment.emplace_back(*entry);
        }
        if (onDisplay)
            environment.push_back("DISPLAY=" + display_);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& entry : environment)
            env.push_back(const_cast<char*>(entry.c_str()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The desktop's programs keep their chatter to themselves.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0 ? pid : -1;
    }

    static void end(pid_t pid) {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        for (int tries = 0; tries < 250; ++tries) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }

    pid_t server_ = -1;
    std::string display_;
    std::vector<pid_t> clients_;
};

} // namespace vidav::testing
