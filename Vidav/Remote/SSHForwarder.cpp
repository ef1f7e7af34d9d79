#include "Vidav/Remote/SSHForwarder.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/WatchedChild.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace vidav {

std::string sshProgramPath() {
    const char* value = std::getenv("VIDAV_SSH_PATH");
    return value != nullptr && *value != '\0' ? std::string(value) : std::string("/usr/bin/ssh");
}

ForwardStatus ForwardStatus::socketInUse(const std::string& remoteSocketPath) {
    // The path comes last: the page's status line cuts a long text short, and the meaning must stay.
    ForwardStatus status =
        failed("Not forwarded: something, most likely Quillmere, already answers there at " +
               remoteSocketPath + ".");
    status.textKey = "remote_socket_in_use";
    status.textArgument = remoteSocketPath;
    return status;
}

std::function<std::unique_ptr<RemoteForward>()>
SSHForwarder::maker(MainQueue& mainQueue, asio::io_context& io, std::string sshPath) {
    return [&mainQueue, &io, sshPath = std::move(sshPath)] {
        return std::make_unique<SSHForwarder>(mainQueue, io, sshPath);
    };
}

namespace {

constexpr std::size_t kForwarderOutputLimit = 4096;

Duration forwarderSeconds(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

/// Output of a child read on the I/O thread, handed on once the child has ended and its stream is closed,
/// so that nothing it wrote just before it exited is missed.
struct ForwarderChildEnd {
    std::string text;
    bool streamClosed = false;
    std::optional<ChildEnd> status;

    void append(const std::string& chunk) {
        if (chunk.empty())
            streamClosed = true;
        else if (text.size() < kForwarderOutputLimit)
            text += chunk.substr(0, kForwarderOutputLimit - text.size());
    }
    bool complete() const { return streamClosed && status.has_value(); }
};

/// Asks the socket at argv[1] as the remote hook does, with a plain request, and exits 0 only when a reply
/// like the hook server's (a JSON object) comes within 2 s.
constexpr std::string_view liveSocketProgram = R"(import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(2)
try:
    s.connect(sys.argv[1])
    s.sendall(b"{}")
    s.shutdown(socket.SHUT_WR)
    reply = s.recv(64)
except OSError:
    sys.exit(1)
sys.exit(0 if reply.startswith(b"{") else 1)
)";

/// Exits 0 when Linux's list of bound sockets, on its input, holds the path " " + VIDAV_SOCKET. Each entry is
/// seven fields and the path, which runs to the line end before the next entry: a path may hold line ends.
constexpr std::string_view boundSocketProgram = R"(
function check() {
  n = length(rec) - length(want)
  if (have && n > 0 && substr(rec, n + 1) == want && substr(rec, 1, n) ~ entry) found = 1
}
BEGIN {
  want = ENVIRON["VIDAV_SOCKET"]
  entry = "^[0-9A-Fa-f]+: [0-9A-Fa-f]+ [0-9A-Fa-f]+ [0-9A-Fa-f]+ [0-9A-Fa-f]+ [0-9A-Fa-f]+ +[0-9]+$"
}
/^[0-9A-Fa-f]+: [0-9A-Fa-f]+ [0-9A-Fa-f]+ [0-9A-Fa-f]+ [0-9A-Fa-f]+ [0-9A-Fa-f]+ +[0-9]+( |$)/ {
  check(); rec = $0; have = 1; next
}
have { rec = rec "\n" $0 }
END { check(); exit !found }
)";

/// Whether the look before the forward said that something answers at the remote path.
bool answersLineIn(std::string_view output) {
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        if (trimmed(output.substr(start, end - start)) == SSHForwarder::socketAnswersLine)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

struct SSHForwarder::State : std::enable_shared_from_this<SSHForwarder::State> {
    State(MainQueue& queue, asio::io_context& io, std::string sshPath)
        : queue(queue), io(io), sshPath(std::move(sshPath)) {}

    void setStatus(ForwardStatus next) {
        if (status == next)
            return;
        status = std::move(next);
        if (handler) {
            const StatusHandler call = handler; // the handler may replace itself
            call(status);
        }
    }

    /// A signal is no exit status: it is named, with the system's description of it.
    static std::string exitText(ChildEnd end) {
        if (end.signal == 0)
            return "ssh exited (" + std::to_string(end.status) + ")";
        const char* description = ::sigdescr_np(end.signal);
        return "ssh was ended by signal " + std::to_string(end.signal) +
               (description != nullptr ? " (" + std::string(description) + ")" : std::string());
    }

    /// Runs `work` on the main thread when this state still exists and `generation` is still current.
    template <typename Work> void postIfCurrent(std::uint64_t tag, Work work) {
        queue.post([weak = weak_from_this(), tag, work = std::move(work)]() mutable {
            const auto self = weak.lock();
            if (self && self->generation == tag)
                work(*self);
        });
    }

    template <typename Work> void postAfterIfCurrent(double seconds, std::uint64_t tag, Work work) {
        queue.postAfter(forwarderSeconds(seconds),
                        [weak = weak_from_this(), tag, work = std::move(work)]() mutable {
                            const auto self = weak.lock();
                            if (self && self->generation == tag)
                                work(*self);
                        });
    }

    void endChildren() {
        if (process) {
            process->terminate();
            process.reset();
        }
        if (probe) {
            probe->terminate();
            probe.reset();
        }
    }

    /// Fails the forward and ends its ssh, whose own exit then changes nothing.
    void fail(std::string reason) { fail(ForwardStatus::failed(std::move(reason))); }
    void fail(ForwardStatus failure) {
        setStatus(std::move(failure));
        endChildren();
    }

    void startTunnel(const RemoteHost& host, const std::string& localSocketPath,
                     const std::string& remoteSocketPath, std::uint64_t tag) {
        const ChildCommand command{sshPath, buildArguments(host, localSocketPath, remoteSocketPath),
                                   buildEnvironment(host)};
        const auto weak = weak_from_this();
        // Both callbacks run on the I/O thread only.
        auto end = std::make_shared<ForwarderChildEnd>();
        const auto finish = [weak, tag, end] {
            if (!end->complete())
                return;
            if (const auto self = weak.lock())
                self->postIfCurrent(tag, [text = std::move(end->text), code = *end->status](State& state) {
                    state.process.reset();
                    // A forward that already failed or was disconnected keeps its state and its reason.
                    if (state.status.kind != ForwardStatus::Kind::connecting &&
                        state.status.kind != ForwardStatus::Kind::connected)
                        return;
                    // What ssh said (a refused login, a name taken on the remote machine) beats its status.
                    const std::string said = isValidUTF8(text) ? failureText(text) : std::string();
                    state.fail(said.empty() ? exitText(code) : said);
                });
        };
        auto started = WatchedChild::start(
            io, command,
            [end, finish](std::string chunk) {
                end->append(chunk);
                finish();
            },
            [end, finish](ChildEnd ended) {
                end->status = ended;
                finish();
            });
        if (!started) {
            process.reset();
            setStatus(ForwardStatus::failed("ssh launch failed"));
            return;
        }
        process = started;
        scheduleProbe(host, remoteSocketPath, tag, settleSeconds);
    }

    void scheduleProbe(const RemoteHost& host, const std::string& remoteSocketPath, std::uint64_t tag,
                       double delay) {
        postAfterIfCurrent(delay, tag, [host, remoteSocketPath, tag](State& state) {
            if (state.status.kind == ForwardStatus::Kind::connecting)
                state.runProbe(host, remoteSocketPath, tag);
        });
    }

    void runProbe(const RemoteHost& host, const std::string& remoteSocketPath, std::uint64_t tag) {
        const ChildCommand command{sshPath, probeArguments(host, remoteSocketPath), buildEnvironment(host)};
        auto end = std::make_shared<ForwarderChildEnd>();
        const auto finish = [weak = weak_from_this(), tag, end, host, remoteSocketPath] {
            if (!end->complete())
                return;
            if (const auto self = weak.lock())
                self->postIfCurrent(
                    tag, [text = std::move(end->text), host, remoteSocketPath, tag](State& state) {
                        state.probe.reset();
                        if (state.status.kind != ForwardStatus::Kind::connecting)
                            return;
                        const SocketCheck check = readSocketCheck(text, remoteSocketPath);
                        switch (check.kind) {
                        case SocketCheck::Kind::ours:
                            state.setStatus(ForwardStatus::connected());
                            break;
                        case SocketCheck::Kind::refused:
                            state.fail(check.reason);
                            break;
                        case SocketCheck::Kind::absent:
                            state.scheduleProbe(host, remoteSocketPath, tag, probeIntervalSeconds);
                            break;
                        }
                    });
        };
        probe = WatchedChild::start(
            io, command, nullptr,
            [end, finish](ChildEnd ended) {
                end->status = ended;
                finish();
            },
            [end, finish](std::string chunk) {
                end->append(chunk);
                finish();
            });
        if (!probe)
            scheduleProbe(host, remoteSocketPath, tag, probeIntervalSeconds);
    }

    MainQueue& queue;
    asio::io_context& io;
    std::string sshPath;
    ForwardStatus status;
    StatusHandler handler;
    std::shared_ptr<WatchedChild> process;
    std::shared_ptr<WatchedChild> probe;
    std::uint64_t generation = 0;
};

SSHForwarder::SSHForwarder(MainQueue& mainQueue, asio::io_context& io, std::string sshPath)
    : state_(std::make_shared<State>(mainQueue, io, std::move(sshPath))) {}

SSHForwarder::~SSHForwarder() {
    state_->handler = nullptr;
    disconnect();
}

void SSHForwarder::setOnStatusChange(StatusHandler handler) {
    state_->handler = std::move(handler);
}

const ForwardStatus& SSHForwarder::status() const {
    return state_->status;
}

void SSHForwarder::connect(const RemoteHost& host, const std::string& localSocketPath,
                           const std::string& remoteSocketPath) {
    disconnect();
    if (host.sshTarget().empty()) {
        state_->setStatus(ForwardStatus::failed("invalid host"));
        return;
    }
    const std::uint64_t tag = ++state_->generation;
    state_->setStatus(ForwardStatus::connecting());
    // Counted from here: a host that hangs the cleanup is as stuck as one that hangs the forward.
    state_->postAfterIfCurrent(connectDeadlineSeconds, tag, [remoteSocketPath](State& state) {
        if (state.status.kind == ForwardStatus::Kind::connecting)
            state.fail("The remote socket " + remoteSocketPath + " did not appear within " +
                       std::to_string(static_cast<int>(connectDeadlineSeconds)) + " s");
    });

    const ChildCommand cleanup{state_->sshPath, cleanupArguments(host, remoteSocketPath),
                               buildEnvironment(host)};
    auto end = std::make_shared<ForwarderChildEnd>();
    // Runs on the I/O thread, or here when the cleanup cannot start.
    auto afterCleanup = [weak = std::weak_ptr<State>(state_), tag, host, localSocketPath, remoteSocketPath,
                         end] {
        if (!end->complete())
            return;
        if (const auto self = weak.lock())
            self->postIfCurrent(tag, [host, localSocketPath, remoteSocketPath, tag,
                                      answers = answersLineIn(end->text)](State& state) {
                if (state.status.kind != ForwardStatus::Kind::connecting)
                    return;
                if (answers) {
                    state.fail(ForwardStatus::socketInUse(remoteSocketPath));
                    return;
                }
                state.startTunnel(host, localSocketPath, remoteSocketPath, tag);
            });
    };
    // Past a live listener, the cleanup's outcome does not matter: a forward that cannot bind reports its own
    // failure.
    if (!WatchedChild::start(
            state_->io, cleanup, nullptr,
            [end, afterCleanup](ChildEnd ended) {
                end->status = ended;
                afterCleanup();
            },
            [end, afterCleanup](std::string chunk) {
                end->append(chunk);
                afterCleanup();
            })) {
        end->streamClosed = true;
        end->status = ChildEnd{};
        afterCleanup();
    }
}

void SSHForwarder::disconnect() {
    state_->setStatus(ForwardStatus::disconnected());
    state_->endChildren();
}

std::vector<std::string> SSHForwarder::buildArguments(const RemoteHost& host,
                                                      const std::string& localSocketPath,
                                                      const std::string& remoteSocketPath) {
    std::vector<std::string> arguments{
        "-N", "-T", "-o", "BatchMode=yes", "-o", "ConnectTimeout=" + std::to_string(connectTimeoutSeconds),
        "-o", "ExitOnForwardFailure=yes", "-o", "ServerAliveInterval=15", "-o", "ServerAliveCountMax=2", "-o",
        "StreamLocalBindUnlink=yes",
        // This mask governs only sockets ssh binds here; the remote sshd's own StreamLocalBindMask decides
        // the mode of the -R socket, which is why every connect checks that socket's mode and owner.
        "-o", "StreamLocalBindMask=0177", "-o", "ControlMaster=no", "-o", "ControlPath=none"};
    host.appendPortAndIdentity(arguments);
    arguments.emplace_back("-R");
    arguments.push_back(remoteSocketPath + ":" + localSocketPath);
    arguments.emplace_back("--");
    arguments.push_back(host.sshTarget());
    return arguments;
}

std::vector<std::string> SSHForwarder::cleanupArguments(const RemoteHost& host,
                                                        const std::string& remoteSocketPath) {
    std::vector<std::string> arguments{"-o", "BatchMode=yes", "-o", "ConnectTimeout=5"};
    host.appendPortAndIdentity(arguments);
    arguments.emplace_back("--");
    arguments.push_back(host.sshTarget());
    // The application on that machine may be listening there: its hook server answers a plain request ("{}",
    // ended by a half-close) within a moment. A listener that takes the connection and says nothing is
    // stale: the remote sshd keeps the listener of a forward whose network went away for as long as it
    // believes that connection alive, and removing its file lets the new forward bind. A socket file that
    // nothing listens at is cleaned up too. Without python3 nothing can be asked: Linux's list of bound
    // sockets tells a bound one, whose line ends in a blank and the path (which may hold a line end, so the
    // list is read whole), and the path reaches awk through the environment, which leaves its backslashes
    // alone. Run by sh, whatever the remote user's login shell.
    const std::string script = "p=" + shellQuoted(remoteSocketPath) +
                               "\n"
                               "answers() {\n"
                               "  if command -v python3 >/dev/null 2>&1; then\n"
                               "    python3 -c " +
                               shellQuoted(std::string(liveSocketProgram)) +
                               " \"$p\" 2>/dev/null\n"
                               "  else\n"
                               "    LC_ALL=C VIDAV_SOCKET=\" $p\" awk " +
                               shellQuoted(std::string(boundSocketProgram)) +
                               " /proc/net/unix 2>/dev/null\n"
                               "  fi\n"
                               "}\n"
                               "if [ -S \"$p\" ] && answers; then echo '" +
                               std::string(socketAnswersLine) + "'; else rm -f -- \"$p\"; fi\n";
    arguments.push_back("sh -c " + shellQuoted(script));
    return arguments;
}

std::vector<std::string> SSHForwarder::probeArguments(const RemoteHost& host,
                                                      const std::string& remoteSocketPath) {
    std::vector<std::string> arguments{"-o", "BatchMode=yes", "-o",
                                       "ConnectTimeout=" + std::to_string(connectTimeoutSeconds)};
    host.appendPortAndIdentity(arguments);
    arguments.emplace_back("--");
    arguments.push_back(host.sshTarget());
    const std::string path = shellQuoted(remoteSocketPath);
    arguments.push_back("id -u; stat -c '%u %a %F' -- " + path + " 2>/dev/null || stat -f '%u %Lp %HT' -- " +
                        path + " 2>/dev/null");
    return arguments;
}

SSHForwarder::SocketCheck SSHForwarder::readSocketCheck(std::string_view output,
                                                        const std::string& remoteSocketPath) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        if (std::string line = trimmed(output.substr(start, end - start)); !line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    const auto number = [](std::string_view text, int base) -> std::optional<unsigned long> {
        unsigned long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return value;
    };
    if (lines.size() < 2)
        return {}; // no socket yet, or no answer: look again
    const auto uid = number(lines[0], 10);
    const std::string& fields = lines[1];
    const std::size_t firstBlank = fields.find(' ');
    const std::size_t secondBlank = fields.find(' ', firstBlank == std::string::npos ? 0 : firstBlank + 1);
    if (!uid || firstBlank == std::string::npos || secondBlank == std::string::npos)
        return {};
    const auto owner = number(std::string_view(fields).substr(0, firstBlank), 10);
    const auto mode =
        number(std::string_view(fields).substr(firstBlank + 1, secondBlank - firstBlank - 1), 8);
    std::string type = fields.substr(secondBlank + 1);
    std::ranges::transform(type, type.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!owner || !mode)
        return {};
    using Kind = SocketCheck::Kind;
    if (type != "socket")
        return {Kind::refused, "The remote socket path " + remoteSocketPath + " is taken by a " + type};
    if (*owner != *uid)
        return {Kind::refused, "The remote socket " + remoteSocketPath + " belongs to another user (uid " +
                                   std::to_string(*owner) + ")"};
    if ((*mode & 077) != 0) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04lo", *mode & 07777);
        return {Kind::refused, "The remote socket " + remoteSocketPath +
                                   " can be reached by other users (mode " + octal +
                                   "): the remote sshd's StreamLocalBindMask must be 0177"};
    }
    return {Kind::ours, {}};
}

std::string SSHForwarder::failureText(std::string_view standardError) {
    std::string out;
    for (std::size_t start = 0; start < standardError.size();) {
        const std::size_t end = std::min(standardError.find('\n', start), standardError.size());
        const std::string line = trimmed(standardError.substr(start, end - start));
        start = end + 1;
        if (line.empty() || (line.find("Permanently added") != std::string::npos &&
                             line.find("to the list of known hosts") != std::string::npos))
            continue;
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

std::vector<std::string> SSHForwarder::buildEnvironment(const RemoteHost& host) {
    auto socket = trimmedNonEmpty(host.authSocket);
    if (socket && socket->starts_with('~'))
        *socket = VidavHome::current().standardizedPath + socket->substr(1);
    return environmentWith("SSH_AUTH_SOCK", socket);
}

} // namespace vidav
