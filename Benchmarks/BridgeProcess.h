// Runs a program as an agent's hook runs the bridge, against a server that plays the application.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vidav::benchmarks {

/// The application's side, as fast as it can be: read each request to its end, answer "{}", close.
class AnsweringServer {
public:
    AnsweringServer() {
        char folder[] = "/tmp/vidav-bench.XXXXXX";
        directory_ = ::mkdtemp(folder);
        path_ = directory_ + "/hook.sock";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0)
            std::abort();
        thread_ = std::thread([this] { serve(); });
    }
    ~AnsweringServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        ::unlink(path_.c_str());
        ::rmdir(directory_.c_str());
    }
    const std::string& path() const { return path_; }
    /// How many requests were read to their end and answered: a connection the bridge gave up, closed
    /// before its answer, is not one.
    std::size_t requestCount() const { return requests_; }
    /// How many connections were made to it.
    std::size_t connectionCount() const { return connections_; }

private:
    void serve() {
        char buffer[16384];
        while (!stopping_) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++connections_;
            while (::read(connection, buffer, sizeof buffer) > 0) {
            }
            if (::send(connection, "{}", 2, MSG_NOSIGNAL) == 2)
                ++requests_;
            ::close(connection);
        }
    }

    std::string directory_;
    std::string path_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> requests_{0};
    std::atomic<std::size_t> connections_{0};
    std::thread thread_;
};

/// Starts `program` with `arguments`, the payload on standard input and output discarded, and waits for it.
inline void runOnce(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& input, const std::vector<char*>& environment) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environment.data()) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    (void)!::write(pipeEnds[1], input.data(), input.size());
    ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

/// This process's environment without our own variables, pointed at `socketPath`, with the `NAME=value`
/// entries of `replaced` in place of the ones of those names, as the null-terminated block runOnce hands to
/// the child.
class EnvironmentWithSocket {
public:
    explicit EnvironmentWithSocket(const std::string& socketPath, std::vector<std::string> replaced = {}) {
        const auto isReplaced = [&](std::string_view entry) {
            for (const std::string& other : replaced)
                if (entry.substr(0, entry.find('=') + 1) == other.substr(0, other.find('=') + 1))
                    return true;
            return false;
        };
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "VIDAV_", 6) != 0 && !isReplaced(*entry))
                entries_.emplace_back(*entry);
        entries_.push_back("VIDAV_SOCKET_PATH=" + socketPath);
        for (std::string& entry : replaced)
            entries_.push_back(std::move(entry));
        for (std::string& entry : entries_)
            block_.push_back(entry.data());
        block_.push_back(nullptr);
    }
    EnvironmentWithSocket(const EnvironmentWithSocket&) = delete;
    EnvironmentWithSocket& operator=(const EnvironmentWithSocket&) = delete;

    const std::vector<char*>& block() const { return block_; }

private:
    std::vector<std::string> entries_;
    std::vector<char*> block_;
};

} // namespace vidav::benchmarks
