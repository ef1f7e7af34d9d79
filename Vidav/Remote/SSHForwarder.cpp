#include "Vidav/Remote/SSHForwarder.h"

#include "Vidav/Remote/ChildProcess.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Text.h"

#include <chrono>

namespace vidav {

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

    static std::string exitText(int code) { return "ssh exited (" + std::to_string(code) + ")"; }

    /// Runs `work` on the main thread when this state still exists and `generation` is still current.
    template <typename Work> void postIfCurrent(std::uint64_t tag, Work work) {
        queue.post([weak = weak_from_this(), tag, work = std::move(work)]() mutable {
            const auto self = weak.lock();
            if (self && self->generation == tag)
                work(*self);
        });
    }

    void startTunnel(const RemoteHost& host, const std::string& localSocketPath,
                     const std::string& remoteSocketPath, std::uint64_t tag) {
        const ChildCommand command{sshPath, buildArguments(host, localSocketPath, remoteSocketPath),
                                   buildEnvironment(host)};
        const auto weak = weak_from_this();
        auto started = WatchedChild::start(
            io, command,
            [weak, tag](std::string chunk) {
                if (chunk.empty() || !isValidUTF8(chunk))
                    return;
                std::string text = trimmed(chunk);
                if (text.empty())
                    return;
                if (const auto self = weak.lock())
                    self->postIfCurrent(tag, [text = std::move(text)](State& state) {
                        if (state.status.kind == ForwardStatus::Kind::connecting)
                            state.setStatus(ForwardStatus::failed(text));
                    });
            },
            [weak, tag](int code) {
                if (const auto self = weak.lock())
                    self->postIfCurrent(tag, [code](State& state) {
                        state.process.reset();
                        if (state.status.kind != ForwardStatus::Kind::disconnected)
                            state.setStatus(ForwardStatus::failed(exitText(code)));
                    });
            });
        if (!started) {
            process.reset();
            setStatus(ForwardStatus::failed("ssh launch failed"));
            return;
        }
        process = started;
        const auto settle =
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(settleSeconds));
        queue.postAfter(settle, [weak, child = std::weak_ptr<WatchedChild>(started), tag] {
            const auto self = weak.lock();
            const auto launched = child.lock();
            if (!self || !launched || self->generation != tag)
                return;
            if (launched->running())
                self->setStatus(ForwardStatus::connected());
            else if (self->status.kind == ForwardStatus::Kind::connecting)
                self->setStatus(ForwardStatus::failed(exitText(launched->exitStatus())));
        });
    }

    MainQueue& queue;
    asio::io_context& io;
    std::string sshPath;
    ForwardStatus status;
    StatusHandler handler;
    std::shared_ptr<WatchedChild> process;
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

    const ChildCommand cleanup{state_->sshPath, cleanupArguments(host, remoteSocketPath),
                               buildEnvironment(host)};
    auto afterCleanup = [weak = std::weak_ptr<State>(state_), tag, host, localSocketPath, remoteSocketPath] {
        if (const auto self = weak.lock())
            self->postIfCurrent(tag, [host, localSocketPath, remoteSocketPath, tag](State& state) {
                if (state.status.kind == ForwardStatus::Kind::connecting)
                    state.startTunnel(host, localSocketPath, remoteSocketPath, tag);
            });
    };
    // The cleanup's outcome does not matter: a forward that cannot bind reports its own failure.
    if (!WatchedChild::start(state_->io, cleanup, nullptr, [afterCleanup](int) { afterCleanup(); }))
        afterCleanup();
}

void SSHForwarder::disconnect() {
    state_->setStatus(ForwardStatus::disconnected());
    if (state_->process) {
        state_->process->terminate();
        state_->process.reset();
    }
}

namespace {

void appendIdentity(std::vector<std::string>& arguments, const RemoteHost& host) {
    if (host.port) {
        arguments.emplace_back("-p");
        arguments.push_back(std::to_string(*host.port));
    }
    if (const auto identity = trimmedNonEmpty(host.identityFile)) {
        arguments.emplace_back("-i");
        arguments.push_back(*identity);
    }
}

} // namespace

std::vector<std::string> SSHForwarder::buildArguments(const RemoteHost& host,
                                                      const std::string& localSocketPath,
                                                      const std::string& remoteSocketPath) {
    std::vector<std::string> arguments{
        "-N", "-T", "-o", "BatchMode=yes", "-o", "ExitOnForwardFailure=yes", "-o", "ServerAliveInterval=15",
        "-o", "ServerAliveCountMax=2", "-o", "StreamLocalBindUnlink=yes",
        // Only the remote user may connect: anyone else could fake events
        // and answer the user's permission requests.
        "-o", "StreamLocalBindMask=0177", "-o", "ControlMaster=no", "-o", "ControlPath=none"};
    appendIdentity(arguments, host);
    arguments.emplace_back("-R");
    arguments.push_back(remoteSocketPath + ":" + localSocketPath);
    arguments.emplace_back("--");
    arguments.push_back(host.sshTarget());
    return arguments;
}

std::vector<std::string> SSHForwarder::cleanupArguments(const RemoteHost& host,
                                                        const std::string& remoteSocketPath) {
    std::vector<std::string> arguments{"-o", "BatchMode=yes", "-o", "ConnectTimeout=5"};
    appendIdentity(arguments, host);
    arguments.emplace_back("--");
    arguments.push_back(host.sshTarget());
    arguments.emplace_back("rm");
    arguments.emplace_back("-f");
    arguments.push_back(shellSingleQuoted(remoteSocketPath));
    return arguments;
}

std::vector<std::string> SSHForwarder::buildEnvironment(const RemoteHost& host) {
    auto socket = trimmedNonEmpty(host.authSocket);
    if (socket && socket->starts_with('~'))
        *socket = VidavHome::current().standardizedPath + socket->substr(1);
    return environmentWith("SSH_AUTH_SOCK", socket);
}

} // namespace vidav
