#include "HookServerHarness.h"
#include "TestPaths.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <ifaddrs.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vidav::testing {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

} // namespace

bool pumpUntil(ManualMainQueue& queue, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        queue.runPending();
        if (done())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
}

RawClient::RawClient(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient() {
    close();
}

void RawClient::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void RawClient::halfClose() {
    ::shutdown(fd_, SHUT_WR);
}

void RawClient::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RawClient::readable() const {
    pollfd probe{fd_, POLLIN, 0};
    return ::poll(&probe, 1, 0) == 1;
}

std::optional<std::string> RawClient::readToEnd(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string bytes;
    char chunk[65'536];
    while (true) {
        pollfd probe{fd_, POLLIN, 0};
        if (::poll(&probe, 1, millisecondsLeft(deadline)) != 1)
            return std::nullopt;
        const ssize_t count = ::read(fd_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

BridgeChild::BridgeChild(std::vector<std::string> arguments, std::string input,
                         std::vector<std::string> environment) {
    std::signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> argumentTexts{vidav::testing::paths::bridge};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    // The test's own terminal and multiplexer stay out of the request.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("TMUX") && !text.starts_with("VIDAV_DEBUG=") &&
            !text.starts_with("VIDAV_SKIP=") && !text.starts_with("CLAUDE_CONFIG_DIR=") &&
            !text.starts_with("ZELLIJ"))
            entries.emplace_back(text);
    }
    std::ranges::move(environment, std::back_inserter(entries));
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, argumentTexts.front().c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    outputFd_ = fromChild[0];
    if (spawned != 0) {
        ::close(toChild[1]);
        throw std::runtime_error("posix_spawn");
    }
    std::string_view rest = input;
    while (!rest.empty()) {
        const ssize_t written = ::write(toChild[1], rest.data(), rest.size());
        if (written <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(toChild[1]);
}

BridgeChild::~BridgeChild() {
    if (!exited()) {
        kill();
        while (!exited())
            std::this_thread::yield();
    }
    ::close(outputFd_);
}

void BridgeChild::drain() {
    char chunk[4096];
    while (true) {
        pollfd probe{outputFd_, POLLIN, 0};
        if (::poll(&probe, 1, 0) != 1)
            return;
        const ssize_t count = ::read(outputFd_, chunk, sizeof chunk);
        if (count <= 0)
            return;
        output_.append(chunk, static_cast<std::size_t>(count));
    }
}

bool BridgeChild::exited() {
    drain();
    if (exited_)
        return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_)
        return false;
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    drain();
    return true;
}

void BridgeChild::kill() {
    if (!exited_)
        ::kill(pid_, SIGKILL);
}

LoopbackReceiver::LoopbackReceiver(bool hung, std::uint32_t ipv4) : hung_(hung) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ipv4 != 0 ? ipv4 : htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback receiver");
    port_ = ntohs(address.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    thread_ = std::thread([this] { serve(); });
}

LoopbackReceiver::~LoopbackReceiver() {
    [[maybe_unused]] const auto written = ::write(wake_[1], "x", 1);
    thread_.join();
    for (const int fd : held_)
        ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::vector<std::string> LoopbackReceiver::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::size_t LoopbackReceiver::accepted() const {
    std::lock_guard guard(lock_);
    return accepted_;
}

void LoopbackReceiver::serve() {
    while (true) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno == EINTR)
            continue;
        if (watched[1].revents != 0)
            return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        {
            std::lock_guard guard(lock_);
            ++accepted_;
        }
        if (hung_) {
            held_.push_back(connection);
            continue;
        }
        std::string request;
        char chunk[4096];
        const auto deadline = Clock::now() + std::chrono::seconds{10};
        while (Clock::now() < deadline) {
            const auto headEnd = request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const auto lengthAt = request.find("Content-Length: ");
                const std::size_t length =
                    lengthAt == std::string::npos ? 0 : std::stoul(request.substr(lengthAt + 16));
                if (request.size() >= headEnd + 4 + length)
                    break;
            }
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, millisecondsLeft(deadline)) != 1)
                break;
            const ssize_t count = ::read(connection, chunk, sizeof chunk);
            if (count <= 0)
                break;
            request.append(chunk, static_cast<std::size_t>(count));
        }
        constexpr std::string_view ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(connection, ok.data(), ok.size(), MSG_NOSIGNAL);
        ::close(connection);
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(request));
    }
}

std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

std::optional<std::uint32_t> addressOffLoopback() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::uint32_t> found;
    for (const ifaddrs* each = list; each != nullptr && !found; each = each->ifa_next)
        if (each->ifa_addr != nullptr && each->ifa_addr->sa_family == AF_INET) {
            const std::uint32_t address =
                reinterpret_cast<const sockaddr_in*>(each->ifa_addr)->sin_addr.s_addr;
            if ((ntohl(address) >> 24) != 127)
                found = address;
        }
    ::freeifaddrs(list);
    return found;
}

} // namespace vidav::testing
