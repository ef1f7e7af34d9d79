// Keeps one remote host connected: an ssh child that forwards a socket on the remote machine back to the
// local hook socket.
#pragma once

#include "Vidav/Remote/RemoteHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace asio {
class io_context;
}

namespace vidav {

class MainQueue;

/// The state of one forward. Two statuses are equal when they are the same case and, for `failed`, carry the
/// same reason.
struct ForwardStatus {
    enum class Kind { disconnected, connecting, connected, failed };
    Kind kind = Kind::disconnected;
    /// The user-facing reason of `failed`; empty otherwise.
    std::string message;
    /// A failure the application words itself: the key of its text in the language tables, whose one
    /// placeholder takes `textArgument`; `message` is then its English wording. Empty for a failure told in
    /// ssh's or the remote machine's own words.
    std::string textKey;
    std::string textArgument;

    static ForwardStatus disconnected() { return {}; }
    static ForwardStatus connecting() { return {Kind::connecting, {}}; }
    static ForwardStatus connected() { return {Kind::connected, {}}; }
    static ForwardStatus failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
    /// Something answers at the remote socket path already: most likely this application running on that
    /// machine, whose own agents report there. The forward leaves it alone.
    static ForwardStatus socketInUse(const std::string& remoteSocketPath);

    bool operator==(const ForwardStatus&) const = default;
};

/// What the remote manager asks of a host's forward, so that its tests can stand in for ssh.
class RemoteForward {
public:
    using StatusHandler = std::function<void(const ForwardStatus&)>;

    virtual ~RemoteForward() = default;
    /// (Re)starts the forward; returns at once, the work goes on asynchronously.
    virtual void connect(const RemoteHost& host, const std::string& localSocketPath,
                         const std::string& remoteSocketPath) = 0;
    /// Stops the forward and reports `disconnected`.
    virtual void disconnect() = 0;
    /// Called on the main thread with every change of the status.
    virtual void setOnStatusChange(StatusHandler handler) = 0;
};

/// The real forward: "ssh -N -R remote:local" after a short ssh that looks at the remote path first: a
/// socket that answers as the hook server does is left alone and fails the connect
/// (`ForwardStatus::socketInUse`), since taking the path would take that listener's events; a stale one, or
/// one whose listener stays silent, is removed. The forward counts as connected
/// only once a short ssh ("id -u" and a "stat" of the remote socket) shows the socket exists, belongs to the
/// remote user and is closed to other users: an ssh that merely still runs may be stuck in a handshake, and a
/// socket another user bound first would receive our hooks' payloads. Everything but the child processes
/// lives on the main thread; exits and output are watched on the I/O thread and posted back, tagged with the
/// connect's generation so that a replaced ssh cannot change the state of its successor. The ssh program the
/// remote hosts run: VIDAV_SSH_PATH when set and not empty, else "/usr/bin/ssh". A seam like
/// VIDAV_SOCKET_PATH: ssh reads its own configuration from the password database's home, so a test reaches a
/// loopback sshd only through a wrapper of its own.
std::string sshProgramPath();

class SSHForwarder final : public RemoteForward {
public:
    /// ssh gives up on a host that has not finished its handshake after this many seconds.
    static constexpr int connectTimeoutSeconds = 10;
    /// The first look for the remote socket comes this long after launch.
    static constexpr double settleSeconds = 0.35;
    /// Each later look comes this long after the previous one ended.
    static constexpr double probeIntervalSeconds = 0.5;
    /// A forward whose socket has not shown up this long after the connect has failed, whatever ssh is doing.
    static constexpr double connectDeadlineSeconds = 20;

    SSHForwarder(MainQueue& mainQueue, asio::io_context& io, std::string sshPath = "/usr/bin/ssh");
    ~SSHForwarder() override;

    /// The remote hosts' maker of forwards: each host its own ssh child at `sshPath`, its pipes read on
    /// `io`'s thread. `mainQueue` and `io` outlive every forward made.
    static std::function<std::unique_ptr<RemoteForward>()> maker(MainQueue& mainQueue, asio::io_context& io,
                                                                 std::string sshPath);
    SSHForwarder(const SSHForwarder&) = delete;
    SSHForwarder& operator=(const SSHForwarder&) = delete;

    void connect(const RemoteHost& host, const std::string& localSocketPath,
                 const std::string& remoteSocketPath) override;
    void disconnect() override;
    void setOnStatusChange(StatusHandler handler) override;

    const ForwardStatus& status() const;

    /// The forward's ssh arguments: the fixed options, "-p" and the port when set, "-i" and the trimmed
    /// identity file when not blank, "-R" remote:local, "--" and the target.
    static std::vector<std::string> buildArguments(const RemoteHost& host, const std::string& localSocketPath,
                                                   const std::string& remoteSocketPath);
    /// The look before the forward: one remote shell line that prints `socketAnswersLine` when a socket at
    /// the path answers a plain request as the hook server does, within 2 s (asked with python3; without it,
    /// when the path is in Linux's list of bound sockets), and else removes whatever is there: a listener
    /// that takes the connection and stays silent is the remote sshd's, kept for a forward whose network went
    /// away. The remote path reaches the remote shell quoted, and python3 and awk as it is.
    static std::vector<std::string> cleanupArguments(const RemoteHost& host,
                                                     const std::string& remoteSocketPath);
    static constexpr std::string_view socketAnswersLine = "vidav: the remote socket answers";
    /// The socket check's ssh arguments: "id -u", then the socket's owner, mode and type by GNU or BSD stat.
    static std::vector<std::string> probeArguments(const RemoteHost& host,
                                                   const std::string& remoteSocketPath);

    /// What a socket check's output says about the remote socket.
    struct SocketCheck {
        enum class Kind { absent, ours, refused };
        Kind kind = Kind::absent;
        /// Why the socket is refused; empty otherwise.
        std::string reason;
        bool operator==(const SocketCheck&) const = default;
    };
    static SocketCheck readSocketCheck(std::string_view output, const std::string& remoteSocketPath);
    /// ssh's standard error as a failure reason: its lines trimmed, without blank lines and without the
    /// notice that a host key was added to the known hosts (a first connection prints it and goes on).
    static std::string failureText(std::string_view standardError);

    /// The process environment, with SSH_AUTH_SOCK set to the host's trimmed agent socket (a leading "~"
    /// expanded) when it is not blank.
    static std::vector<std::string> buildEnvironment(const RemoteHost& host);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace vidav
