#include "Vidav/HookServer/HookServer.h"
#include "Vidav/HookServer/HookServerCore.h"

#include "ZovirOrez/Platform/SocketPeer.h"
#include "ZovirOrez/Support/Text.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace vidav {

std::expected<void, HookListenFailure> HookServer::Core::start() {
    const std::string path = SocketPath::path();
    if (!SocketPath::fitsSunPath(path)) {
        log(Logger::Level::error, "Failed to create NWListener: the socket path is too long");
        return std::unexpected(HookListenFailure::pathTooLong);
    }
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid()) {
            tellUnreachable("Failed to create NWListener: " + path +
                            " belongs to someone else or is not a socket; leaving it. Hooks cannot reach "
                            "this instance: remove it, or start with another VIDAV_SOCKET_PATH");
            return std::unexpected(HookListenFailure::nameTaken);
        }
        // A socket that answers is another instance's (one started with another home holds another
        // lock): taking its name would leave it deaf. Only a socket nobody listens on is stale.
        if (socketAnswers(path)) {
            tellUnreachable("Failed to create NWListener: another instance is listening on " + path +
                            "; leaving it. Hooks cannot reach this instance: quit the other one, or start "
                            "this one with another VIDAV_SOCKET_PATH");
            return std::unexpected(HookListenFailure::anotherInstance);
        }
        ::unlink(path.c_str());
    }
    auto listener = bindListener(path, 0700);
    if (!listener)
        return std::unexpected(listener.error());
    struct stat bound {};
    if (::lstat(path.c_str(), &bound) == 0)
        boundSocket = FileIdentity::of(bound);
    log(Logger::Level::info, "HookServer listening on " + path);
    onIo([listener = *listener](Core& core) {
        core.acceptor = listener;
        core.accept();
    });
    return {};
}

std::expected<std::shared_ptr<Protocol::acceptor>, HookListenFailure>
HookServer::Core::bindListener(const std::string& path, mode_t mode) {
    // The file-creation mask is the whole process's: narrowing it around bind would give a file that another
    // thread creates meanwhile the wrong mode. The socket is bound in a folder of its own that only we can
    // enter, given its mode there, and only then linked at its name, which never replaces a file.
    const auto slash = path.rfind('/');
    std::string folder =
        (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.vidav-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        log(Logger::Level::error, "Failed to create NWListener: " + std::string(std::strerror(errno)));
        return std::unexpected(HookListenFailure::listenFailed);
    }
    const int inside = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    // Named through the folder's descriptor, so the bound name fits a socket address however long `path`.
    const std::string privateName = "/proc/self/fd/" + std::to_string(inside) + "/s";
    auto listener = std::make_shared<Protocol::acceptor>(io);
    std::error_code error;
    if (inside < 0 || ::chmod(folder.c_str(), 0700) != 0)
        error = std::error_code(errno, std::generic_category());
    if (!error)
        listener->open(Protocol{}, error);
    if (!error)
        keepFromChildren(listener->native_handle());
    if (!error)
        listener->bind(Protocol::endpoint(privateName), error);
    if (!error && ::fchmodat(inside, "s", mode, 0) != 0)
        error = std::error_code(errno, std::generic_category());
    if (!error)
        listener->listen(asio::socket_base::max_listen_connections, error);
    if (!error && ::linkat(inside, "s", AT_FDCWD, path.c_str(), 0) != 0)
        error = std::error_code(errno, std::generic_category());
    if (inside >= 0) {
        ::unlinkat(inside, "s", 0);
        ::close(inside);
    }
    ::rmdir(folder.c_str());
    if (error) {
        log(Logger::Level::error, "Failed to create NWListener: " + error.message());
        std::error_code ignored;
        listener->close(ignored);
        return std::unexpected(HookListenFailure::listenFailed);
    }
    return listener;
}

std::optional<std::string> HookServer::Core::remoteFolder() {
    const std::string folder = options.remoteSocketFolder.empty() ? HookServer::defaultRemoteSocketFolder()
                                                                  : options.remoteSocketFolder;
    // Another user must not reach a host's socket, nor swap the folder for one of theirs: it is made ours and
    // closed, or refused.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return std::nullopt;
    if ((status.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return std::nullopt;
    return folder;
}

std::expected<std::string, HookListenFailure>
HookServer::Core::listenForRemoteHost(const std::string& hostId, const std::string& hostName) {
    if (trimmed(hostId).empty())
        return std::unexpected(HookListenFailure::listenFailed);
    auto stamp = std::make_shared<const RemoteHostStamp>(RemoteHostStamp{hostId, hostName});
    if (const auto open = remoteSockets.find(hostId); open != remoteSockets.end()) {
        onIo([hostId, stamp](Core& core) {
            if (const auto found = core.remoteAcceptors.find(hostId); found != core.remoteAcceptors.end())
                found->second.stamp = stamp;
        });
        return open->second.path;
    }
    const auto folder = remoteFolder();
    if (!folder) {
        log(Logger::Level::error, "The remote hosts' socket folder is missing or not this user's alone");
        return std::unexpected(HookListenFailure::folderUnsafe);
    }
    // Named by this process and a number, never by the host's id, which the settings file gives.
    const std::string path =
        *folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(nextRemoteSocket++) + ".sock";
    if (!SocketPath::fitsSunPath(path)) {
        log(Logger::Level::error, "Failed to create NWListener: the remote socket path is too long");
        return std::unexpected(HookListenFailure::pathTooLong);
    }
    ::unlink(path.c_str());
    auto listener = bindListener(path, 0600);
    if (!listener)
        return std::unexpected(listener.error());
    struct stat bound {};
    if (::lstat(path.c_str(), &bound) != 0) {
        std::error_code ignored;
        (*listener)->close(ignored);
        return std::unexpected(HookListenFailure::listenFailed);
    }
    remoteSockets[hostId] = {path, FileIdentity::of(bound)};
    onIo([hostId, stamp, listener = *listener](Core& core) {
        core.remoteAcceptors[hostId] = {listener, stamp};
        core.acceptRemote(hostId, listener);
    });
    return path;
}

void HookServer::Core::stopListeningForRemoteHost(const std::string& hostId) {
    const auto found = remoteSockets.find(hostId);
    if (found == remoteSockets.end())
        return;
    PendingRemoval{found->second.path, found->second.identity}.run();
    remoteSockets.erase(found);
    onIo([hostId](Core& core) {
        const auto open = core.remoteAcceptors.find(hostId);
        if (open == core.remoteAcceptors.end())
            return;
        std::error_code ignored;
        open->second.acceptor->close(ignored);
        core.remoteAcceptors.erase(open);
    });
}

bool HookServer::Core::socketAnswers(const std::string& path) {
    // Non-blocking: a full backlog answers EAGAIN at once rather than holding the launch.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    const bool answered =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
        errno == EAGAIN;
    ::close(probe);
    return answered;
}

void HookServer::Core::tellUnreachable(const std::string& message) const {
    log(Logger::Level::error, message);
    if (::isatty(STDERR_FILENO) == 1)
        std::fprintf(stderr, "vidav: %s\n", message.c_str());
}

void HookServer::Core::stop() {
    while (!remoteSockets.empty())
        stopListeningForRemoteHost(remoteSockets.begin()->first);
    onIo([](Core& core) {
        if (core.acceptor) {
            std::error_code ignored;
            core.acceptor->close(ignored);
            core.acceptor.reset();
        }
        if (core.acceptRetry)
            core.acceptRetry->cancel();
    });
    if (!boundSocket)
        return;
    pendingRemoval = PendingRemoval{SocketPath::path(), *boundSocket};
    boundSocket.reset();
    mainQueue.postAfter(options.socketRemovalDelay, [removal = *pendingRemoval] { removal.run(); });
}

void HookServer::Core::accept() {
    if (!acceptor)
        return;
    acceptor->async_accept(
        [core = shared_from_this(), listener = acceptor](std::error_code error, Protocol::socket socket) {
            if (core->acceptor != listener || error == asio::error::operation_aborted)
                return;
            if (error) {
                if (error == asio::error::no_descriptors || error.value() == ENFILE)
                    core->refuseWaiting(listener, nullptr);
                // Try again shortly rather than spin.
                core->acceptRetry.emplace(core->io, std::chrono::milliseconds{100});
                core->acceptRetry->async_wait([core](std::error_code waited) {
                    if (!waited)
                        core->accept();
                });
                return;
            }
            core->admit(std::move(socket), nullptr);
            core->accept();
        });
}

void HookServer::Core::acceptRemote(const std::string& hostId, std::shared_ptr<Protocol::acceptor> listener) {
    listener->async_accept(
        [core = shared_from_this(), hostId, listener](std::error_code error, Protocol::socket socket) {
            const auto current = core->remoteAcceptors.find(hostId);
            if (current == core->remoteAcceptors.end() || current->second.acceptor != listener ||
                error == asio::error::operation_aborted)
                return;
            if (error) {
                if (error == asio::error::no_descriptors || error.value() == ENFILE)
                    core->refuseWaiting(listener, current->second.stamp);
                auto retry = std::make_shared<asio::steady_timer>(core->io, std::chrono::milliseconds{100});
                retry->async_wait([core, hostId, listener, retry](std::error_code waited) {
                    if (!waited)
                        core->acceptRemote(hostId, listener);
                });
                return;
            }
            core->admit(std::move(socket), current->second.stamp);
            core->acceptRemote(hostId, listener);
        });
}

void HookServer::Core::refuseWaiting(const std::shared_ptr<Protocol::acceptor>& listener,
                                     std::shared_ptr<const RemoteHostStamp> remote) {
    // At most a backlog's worth at a time, so the I/O thread's other work is not held.
    constexpr int mostAtOnce = 256;
    std::size_t refused = 0;
    std::optional<Protocol::socket> served;
    {
        auto lease = spareForRefusals.lend();
        if (!lease)
            return;
        std::error_code error;
        listener->non_blocking(true, error);
        for (int attempt = 0; attempt < mostAtOnce && !error; ++attempt) {
            Protocol::socket socket(io);
            listener->accept(socket, error);
            if (error)
                break;
            // The accept took the spare's place. Another free descriptor means the table has room again: the
            // failed accept came just before others were closed, and this connection is served, not refused.
            if (const int probe = ::fcntl(socket.native_handle(), F_DUPFD_CLOEXEC, 0); probe >= 0) {
                ::close(probe);
                served.emplace(std::move(socket));
                break;
            }
            socket.close(error);
            ++refused;
        }
    }
    // Admitted once the spare is back, so that the connection's own descriptors do not take its place.
    if (served)
        admit(std::move(*served), std::move(remote));
    if (refused > 0)
        log(Logger::Level::error,
            "Out of descriptors: refused " + std::to_string(refused) + " hook connection(s) unanswered");
}

void HookServer::Core::keepFromChildren(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
}

void HookServer::Core::admit(Protocol::socket socket, std::shared_ptr<const RemoteHostStamp> remote) {
    keepFromChildren(socket.native_handle());
    std::error_code ignored;
    if (!socketPeerIsOurUser(socket.native_handle())) {
        log(Logger::Level::error, "Refused a hook connection from another user");
        socket.close(ignored);
        return;
    }
    if (connections.size() >= options.maxOpenConnections) {
        log(Logger::Level::error, "Too many open hook connections, refusing one");
        socket.close(ignored);
        return;
    }
    // Read only when bytes are there, so a read never waits on the I/O thread.
    socket.non_blocking(true, ignored);
    auto connection =
        std::make_shared<Connection>(nextConnectionId.fetch_add(1), std::move(socket), std::move(remote));
    connections.emplace(connection->id, connection);
    openConnections.store(connections.size());
    read(connection);
}

HookServer::HookServer(HookServerHost& appState, MainQueue& mainQueue, IoThread& ioThread, VidavClock clock,
                       SettingsBackend& settings, Options options) {
    if (!options.parseLargeRequest) {
        largeRequestParser_ = std::make_unique<SerialQueue>("HookServer.parse");
        options.parseLargeRequest = [queue = largeRequestParser_.get()](std::function<void()> task) {
            queue->async(std::move(task));
        };
    }
    if (!options.decideAutoReview) {
        autoReviewWorker_ = std::make_unique<SerialQueue>("HookServer.review");
        options.decideAutoReview = [queue = autoReviewWorker_.get()](std::function<void()> task) {
            queue->async(std::move(task));
        };
    }
    if (!options.codexHome)
        options.codexHome = [] { return ConfigInstaller::codexHome(); };
    core_ =
        std::make_shared<Core>(appState, mainQueue, ioThread, std::move(clock), settings, std::move(options));
    core_->spareForRefusals.keep();
}

HookServer::~HookServer() {
    core_->alive = false;
    core_->parsingStopped = true;
    if (core_->pendingRemoval)
        core_->pendingRemoval->run();
    for (const auto& [hostId, socket] : core_->remoteSockets)
        Core::PendingRemoval{socket.path, socket.identity}.run();
    // Close the listener and every connection on the I/O thread and wait, so no socket of the server is used
    // after this returns.
    if (core_->io.stopped()) {
        core_->closeAll();
        largeRequestParser_.reset();
        autoReviewWorker_.reset();
        return;
    }
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    asio::post(core_->io, [core = core_, closed] {
        core->closeAll();
        closed->set_value();
    });
    if (done.wait_for(std::chrono::seconds{5}) != std::future_status::ready)
        core_->log(Logger::Level::error, "The I/O thread did not close the hook connections");
    // The worker skips what is still queued; a parse under way finishes first.
    largeRequestParser_.reset();
    autoReviewWorker_.reset();
}

std::expected<void, HookListenFailure> HookServer::start() {
    return core_->start();
}

void HookServer::stop() {
    core_->stop();
}

std::optional<CodexPermissionRules::ReviewerLookup>
HookServer::providerDeferLookup(const HookEvent& event, const std::string& codexHome) {
    if (EventNormalizer::canonicalEvent(event.eventName) != CanonicalEvent::permissionRequest ||
        event.toolName == "AskUserQuestion")
        return std::nullopt;
    return CodexPermissionRules::reviewerLookup(event, codexHome);
}

std::expected<std::string, HookListenFailure> HookServer::listenForRemoteHost(const std::string& hostId,
                                                                              const std::string& hostName) {
    return core_->listenForRemoteHost(hostId, hostName);
}

void HookServer::stopListeningForRemoteHost(const std::string& hostId) {
    core_->stopListeningForRemoteHost(hostId);
}

std::string HookServer::defaultRemoteSocketFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat status {};
        if (::stat(runtime, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid())
            return std::string(runtime) + "/vidav-remote";
    }
    const std::string socket = SocketPath::path();
    const auto slash = socket.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : socket.substr(0, slash);
    return folder + "/vidav-" + std::to_string(::geteuid()) + "-remote";
}

std::string HookServer::promptId(std::uint64_t connectionId) {
    return "conn:" + std::to_string(connectionId);
}

std::size_t HookServer::heldConnectionCount() const {
    return core_->contexts.size();
}

void HookServer::applyWaitingRequests() {
    core_->applyWaiting();
}

std::size_t HookServer::waitingRequestCount() const {
    return core_->waitingCount();
}

std::size_t HookServer::openConnectionCount() const {
    return core_->openConnections.load();
}

} // namespace vidav
