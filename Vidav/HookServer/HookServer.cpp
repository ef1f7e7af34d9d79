#include "Vidav/HookServer/HookServer.h"

#include "Vidav/HookServer/HookRequestRules.h"
#include "Vidav/HookServer/WebhookPoster.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Hooks/HookEventName.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace vidav {

namespace {

using Protocol = asio::local::stream_protocol;

/// Comma list as the auto-approve setting reads: empty pieces dropped, pieces untrimmed.
std::set<std::string> commaSet(std::string_view list) {
    std::set<std::string> names;
    for (std::size_t start = 0; start <= list.size();) {
        const auto comma = list.find(',', start);
        const auto end = comma == std::string_view::npos ? list.size() : comma;
        if (end > start)
            names.emplace(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

/// A file as it was when we made it. The change time is part of it because a freed inode number is soon given
/// to the next new file: a newer instance's socket can carry our old socket's inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};

    static FileIdentity of(const struct stat& status) {
        return {status.st_dev, status.st_ino, status.st_ctim};
    }
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

} // namespace

/// One accepted connection. Touched on the I/O thread only.
struct Connection {
    Connection(std::uint64_t id, Protocol::socket socket)
        : id(id), socket(std::move(socket)), idle(this->socket.get_executor()) {}

    std::uint64_t id;
    Protocol::socket socket;
    asio::steady_timer idle;
    std::string buffer;
    std::array<char, HookServer::readChunkBytes> chunk{};
    bool closed = false;
    bool hangupSeen = false;
};

/// One request parsed once, off the main thread, with the byte-level facts sub-session routing reads.
struct ParsedHookRequest {
    /// The payload as an event; none when it is not a JSON object with an event name.
    std::optional<HookEvent> event;
    /// A JSON object without an event name: unreadable as an event, but routing may still swallow it.
    std::optional<JSONValue> nameless;
    /// The bytes mark a plug-in session or carry "codex" as a value beside a "_source" key.
    bool pluginOrCodex = false;
    /// The bytes name Cursor's sub-agent transcripts.
    bool cursor = false;

    static ParsedHookRequest of(std::string_view bytes) {
        ParsedHookRequest request;
        request.pluginOrCodex = bytes.find("_via_plugin") != std::string_view::npos ||
                                (bytes.find("\"_source\"") != std::string_view::npos &&
                                 HookRequestRules::payloadCarriesCodexSourceValue(bytes));
        request.cursor = bytes.find("agent-transcripts") != std::string_view::npos &&
                         bytes.find("cursor") != std::string_view::npos;
        auto parsed = parseJSON(bytes);
        if (!parsed || !parsed->is_object())
            return request;
        if (hookEventName(*parsed).empty())
            request.nameless = std::move(*parsed);
        else
            request.event = HookEvent::fromJSON(std::move(*parsed));
        return request;
    }

    /// The payload routing reads and may rewrite in place; none when the bytes were not a JSON object.
    JSONValue* payload() {
        if (event)
            return &event->rawJSON;
        return nameless ? &*nameless : nullptr;
    }
};

/// A held connection's bookkeeping on the main thread.
struct ConnectionContext {
    bool responded = false;
    CancelHandle reaper;
    std::string sessionId;
};

/// What the I/O thread hands to the main thread about one connection: its parsed request, or (without one)
/// that it closed.
struct MainBoundHookItem {
    std::uint64_t id = 0;
    std::shared_ptr<ParsedHookRequest> request;
};

struct HookServer::Core : std::enable_shared_from_this<HookServer::Core> {
    Core(HookServerHost& host, MainQueue& mainQueue, IoThread& ioThread, VidavClock clock,
         SettingsBackend& settings, Options options)
        : host(host), mainQueue(mainQueue), io(ioThread.context()), clock(std::move(clock)),
          settings(settings), options(std::move(options)), webhook(ioThread.context()) {
        if (!this->options.log) {
            this->options.log = [logger = Logger("HookServer")](Logger::Level level,
                                                                std::string_view message) {
                logger.log(level, message);
            };
        }
    }

    HookServerHost& host;
    MainQueue& mainQueue;
    asio::io_context& io;
    VidavClock clock;
    SettingsBackend& settings;
    Options options;
    WebhookPoster webhook;

    // Main thread.
    bool alive = true;
    std::unordered_map<std::uint64_t, ConnectionContext> contexts;
    std::optional<FileIdentity> boundSocket;

    // I/O thread.
    std::shared_ptr<Protocol::acceptor> acceptor;
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections;
    std::optional<asio::steady_timer> acceptRetry;

    // Any thread: set when the server goes, so queued parsing is skipped.
    std::atomic<bool> parsingStopped{false};

    // Any thread: requests and closes waiting for the main thread, in the order the I/O thread saw them, and
    // whether a turn of the main queue is already due to take them. The main queue never holds more than
    // that one turn of the server's, however many requests wait: a quit signal, a redraw or an answer the
    // user gave comes in between two turns rather than behind the whole backlog.
    mutable std::mutex handoffMutex;
    std::deque<MainBoundHookItem> handoff;
    bool handoffTurnPosted = false;

    // Any thread.
    std::atomic<std::uint64_t> nextConnectionId{1};
    std::atomic<std::size_t> openConnections{0};

    void log(Logger::Level level, std::string_view message) const { options.log(level, message); }

    /// Runs `work` on the main thread while the server lives.
    void onMain(std::function<void(Core&)> work) {
        mainQueue.post([weak = weak_from_this(), work = std::move(work)] {
            if (auto core = weak.lock(); core && core->alive)
                work(*core);
        });
    }

    void onIo(std::function<void(Core&)> work) {
        asio::post(io, [core = shared_from_this(), work = std::move(work)] { work(*core); });
    }

    // --- Listening (main thread, then the I/O thread)

    std::expected<void, HookListenFailure> start() {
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
                tellUnreachable(
                    "Failed to create NWListener: another instance is listening on " + path +
                    "; leaving it. Hooks cannot reach this instance: quit the other one, or start "
                    "this one with another VIDAV_SOCKET_PATH");
                return std::unexpected(HookListenFailure::anotherInstance);
            }
            ::unlink(path.c_str());
        }
        auto listener = std::make_shared<Protocol::acceptor>(io);
        std::error_code error;
        const mode_t previousMask = ::umask(077);
        listener->open(Protocol{}, error);
        if (!error)
            keepFromChildren(listener->native_handle());
        if (!error)
            listener->bind(Protocol::endpoint(path), error);
        ::umask(previousMask);
        if (!error)
            listener->listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            log(Logger::Level::error, "Failed to create NWListener: " + error.message());
            std::error_code ignored;
            listener->close(ignored);
            return std::unexpected(HookListenFailure::listenFailed);
        }
        ::chmod(path.c_str(), 0700);
        struct stat bound {};
        if (::lstat(path.c_str(), &bound) == 0)
            boundSocket = FileIdentity::of(bound);
        log(Logger::Level::info, "HookServer listening on " + path);
        onIo([listener](Core& core) {
            core.acceptor = listener;
            core.accept();
        });
        return {};
    }

    /// Whether something accepts a connection on the socket at `path`.
    static bool socketAnswers(const std::string& path) {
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

    /// The log, and standard error when a person reads it in a terminal.
    void tellUnreachable(const std::string& message) const {
        log(Logger::Level::error, message);
        if (::isatty(STDERR_FILENO) == 1)
            std::fprintf(stderr, "vidav: %s\n", message.c_str());
    }

    void stop() {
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

    /// The socket file a stop still has to remove. At quit the main queue stops before the delay runs out, so
    /// the server's end removes it instead of leaving it for the next start.
    struct PendingRemoval {
        std::string path;
        FileIdentity identity;

        void run() const {
            // Only the socket this server bound: a newer instance may have replaced it meanwhile.
            struct stat now {};
            if (::lstat(path.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) &&
                FileIdentity::of(now) == identity)
                ::unlink(path.c_str());
        }
    };
    std::optional<PendingRemoval> pendingRemoval;

    void accept() {
        if (!acceptor)
            return;
        acceptor->async_accept(
            [core = shared_from_this(), listener = acceptor](std::error_code error, Protocol::socket socket) {
                if (core->acceptor != listener || error == asio::error::operation_aborted)
                    return;
                if (error) {
                    // Out of descriptors, say: try again shortly rather than spin.
                    core->acceptRetry.emplace(core->io, std::chrono::milliseconds{100});
                    core->acceptRetry->async_wait([core](std::error_code waited) {
                        if (!waited)
                            core->accept();
                    });
                    return;
                }
                core->admit(std::move(socket));
                core->accept();
            });
    }

    /// Asio opens descriptors without close-on-exec. A child the application starts (a terminal jump, a
    /// helper) would otherwise inherit a held connection and keep it open after the server answers and
    /// closes it, and the waiting bridge would never see the end of its reply.
    static void keepFromChildren(int descriptor) {
        const int flags = ::fcntl(descriptor, F_GETFD);
        if (flags >= 0)
            ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }

    void admit(Protocol::socket socket) {
        keepFromChildren(socket.native_handle());
        ucred peer{};
        socklen_t length = sizeof peer;
        std::error_code ignored;
        if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::geteuid()) {
            log(Logger::Level::error, "Refused a hook connection from another user");
            socket.close(ignored);
            return;
        }
        if (connections.size() >= options.maxOpenConnections) {
            log(Logger::Level::error, "Too many open hook connections, refusing one");
            socket.close(ignored);
            return;
        }
        auto connection = std::make_shared<Connection>(nextConnectionId.fetch_add(1), std::move(socket));
        connections.emplace(connection->id, connection);
        openConnections.store(connections.size());
        read(connection);
    }

    // --- Reading and writing (I/O thread)

    void armIdle(const std::shared_ptr<Connection>& connection) {
        connection->idle.expires_after(options.idleTimeout);
        connection->idle.async_wait([core = shared_from_this(), connection](std::error_code error) {
            if (!error && !connection->closed)
                core->close(connection);
        });
    }

    void read(const std::shared_ptr<Connection>& connection) {
        armIdle(connection);
        connection->socket.async_read_some(
            asio::buffer(connection->chunk),
            [core = shared_from_this(), connection](std::error_code error, std::size_t count) {
                core->received(connection, error, count);
            });
    }

    void received(const std::shared_ptr<Connection>& connection, std::error_code error, std::size_t count) {
        if (connection->closed)
            return;
        if (error && connection->buffer.empty() && count == 0 && error != asio::error::eof) {
            close(connection);
            return;
        }
        connection->buffer.append(connection->chunk.data(), count);
        if (connection->buffer.size() > largestRequestBytes) {
            connection->idle.cancel();
            log(Logger::Level::error, "Payload too large (" + std::to_string(connection->buffer.size()) +
                                          " bytes), dropping connection");
            connection->buffer = std::string{};
            // Unread, it may be an ask: a deny would tell the agent the user refused. No decision lets the
            // agent ask in its own way, as for every other request the server drops.
            send(connection->id, std::string(emptyReply));
            return;
        }
        if (!error) {
            read(connection);
            return;
        }
        // The peer's half-close, or an error after some bytes: what arrived is the request. It is parsed
        // here, off the main thread, once: a request that fits in one read at once, a larger one on the
        // parsing worker, so that a payload of megabytes never holds another agent's small event.
        connection->idle.cancel();
        std::string bytes = std::move(connection->buffer);
        connection->buffer = std::string{};
        if (bytes.size() <= readChunkBytes || !options.parseLargeRequest) {
            deliver(connection, ParsedHookRequest::of(bytes));
            return;
        }
        options.parseLargeRequest(
            [weak = weak_from_this(), id = connection->id, bytes = std::move(bytes)]() mutable {
                const auto core = weak.lock();
                if (!core || core->parsingStopped.load())
                    return;
                auto request = std::make_shared<ParsedHookRequest>(ParsedHookRequest::of(bytes));
                bytes = std::string{};
                core->onIo([id, request](Core& live) {
                    if (const auto open = live.connections.find(id); open != live.connections.end())
                        live.deliver(open->second, std::move(*request));
                });
            });
    }

    /// Hands a parsed request to the main thread, then watches for the peer's hang-up.
    void deliver(const std::shared_ptr<Connection>& connection, ParsedHookRequest request) {
        if (connection->closed)
            return;
        // The request goes to the main thread before the hang-up watch starts: a peer that has gone already
        // is found closed at once, and its close must reach the main thread after the ask it withdraws, or
        // the ask would be held with nobody left to answer. Both travel the same ordered hand-off.
        handToMain({connection->id, std::make_shared<ParsedHookRequest>(std::move(request))});
        watchHangup(connection);
    }

    /// Any thread: queues `item` for the main thread and makes sure a turn there will take it.
    void handToMain(MainBoundHookItem item) {
        bool postTurn = false;
        {
            std::lock_guard lock(handoffMutex);
            handoff.push_back(std::move(item));
            postTurn = !handoffTurnPosted;
            handoffTurnPosted = true;
        }
        if (postTurn)
            postHandoffTurn();
    }

    void postHandoffTurn() {
        onMain([](Core& core) { core.takeHandoffTurn(); });
    }

    /// Main thread: one turn of the hand-off, a bounded number of items; another turn is posted behind
    /// whatever else the main queue holds when more wait.
    void takeHandoffTurn() {
        std::deque<MainBoundHookItem> batch;
        bool more = false;
        {
            std::lock_guard lock(handoffMutex);
            const std::size_t count = std::min(handoff.size(), requestsPerMainTurn);
            batch.assign(std::make_move_iterator(handoff.begin()),
                         std::make_move_iterator(handoff.begin() + static_cast<std::ptrdiff_t>(count)));
            handoff.erase(handoff.begin(), handoff.begin() + static_cast<std::ptrdiff_t>(count));
            more = !handoff.empty();
            handoffTurnPosted = more;
        }
        for (auto& item : batch)
            apply(std::move(item));
        if (more)
            postHandoffTurn();
    }

    /// Main thread: applies everything handed over so far, at once. What arrives meanwhile waits for its
    /// turn, so a steady stream of requests cannot keep this from returning.
    void applyWaiting() {
        std::deque<MainBoundHookItem> batch;
        {
            std::lock_guard lock(handoffMutex);
            batch.swap(handoff);
        }
        for (auto& item : batch)
            apply(std::move(item));
    }

    void apply(MainBoundHookItem item) {
        if (!alive)
            return;
        if (item.request)
            processRequest(item.id, std::move(*item.request));
        else
            connectionClosed(item.id);
    }

    std::size_t waitingCount() const {
        std::lock_guard lock(handoffMutex);
        return static_cast<std::size_t>(std::count_if(
            handoff.begin(), handoff.end(), [](const auto& item) { return item.request != nullptr; }));
    }

    /// Closes the connection once the peer has gone entirely: it has half-closed already, so only a hang-up
    /// tells it went away while its reply was still owed.
    void watchHangup(const std::shared_ptr<Connection>& connection) {
        connection->socket.async_wait(Protocol::socket::wait_error,
                                      [core = shared_from_this(), connection](std::error_code error) {
                                          if (error != asio::error::operation_aborted)
                                              core->hungUp(connection);
                                      });
        // A hang-up before the wait began raised no event of its own.
        pollfd probe{connection->socket.native_handle(), 0, 0};
        if (::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLERR)) != 0)
            hungUp(connection);
    }

    void hungUp(const std::shared_ptr<Connection>& connection) {
        if (connection->hangupSeen)
            return;
        pollfd probe{connection->socket.native_handle(), 0, 0};
        if (connection->closed || ::poll(&probe, 1, 0) != 1 || (probe.revents & (POLLHUP | POLLERR)) == 0) {
            // A wake-up without a hang-up: keep watching.
            if (!connection->closed)
                connection->socket.async_wait(Protocol::socket::wait_error,
                                              [core = shared_from_this(), connection](std::error_code error) {
                                                  if (error != asio::error::operation_aborted)
                                                      core->hungUp(connection);
                                              });
            return;
        }
        connection->hangupSeen = true;
        close(connection);
    }

    void send(std::uint64_t id, std::string bytes) {
        const auto found = connections.find(id);
        if (found == connections.end() || found->second->closed)
            return;
        auto connection = found->second;
        auto reply = std::make_shared<std::string>(std::move(bytes));
        asio::async_write(connection->socket, asio::buffer(*reply),
                          [core = shared_from_this(), connection, reply](std::error_code, std::size_t) {
                              core->close(connection);
                          });
    }

    void close(std::shared_ptr<Connection> connection) {
        if (connection->closed)
            return;
        connection->closed = true;
        std::error_code ignored;
        connection->idle.cancel();
        connection->socket.close(ignored);
        connections.erase(connection->id);
        openConnections.store(connections.size());
        handToMain({connection->id, nullptr});
    }

    void closeAll() {
        if (acceptor) {
            std::error_code ignored;
            acceptor->close(ignored);
            acceptor.reset();
        }
        if (acceptRetry)
            acceptRetry->cancel();
        auto open = std::move(connections);
        connections.clear();
        for (auto& [id, connection] : open) {
            std::error_code ignored;
            connection->closed = true;
            connection->idle.cancel();
            connection->socket.close(ignored);
        }
        openConnections.store(0);
        webhook.cancelAll();
    }

    // --- Held connections (main thread)

    void sendResponse(std::uint64_t id, std::string bytes) {
        if (const auto found = contexts.find(id); found != contexts.end()) {
            found->second.responded = true;
            found->second.reaper.cancel();
            found->second.reaper = {};
        }
        onIo([id, bytes = std::move(bytes)](Core& core) mutable { core.send(id, std::move(bytes)); });
    }

    void monitorPeerDisconnect(std::uint64_t id, std::string sessionId) {
        ConnectionContext& context = contexts[id];
        context = ConnectionContext{false, {}, std::move(sessionId)};
        context.reaper = mainQueue.postAfter(options.heldConnectionLifetime, [weak = weak_from_this(), id] {
            if (auto core = weak.lock(); core && core->alive)
                core->reap(id);
        });
    }

    void connectionClosed(std::uint64_t id) {
        const auto found = contexts.find(id);
        if (found == contexts.end())
            return;
        const ConnectionContext context = std::move(found->second);
        contexts.erase(found);
        context.reaper.cancel();
        if (!context.responded)
            host.handlePeerDisconnect(context.sessionId, promptId(id));
    }

    void reap(std::uint64_t id) {
        const auto found = contexts.find(id);
        if (found == contexts.end())
            return;
        const ConnectionContext context = std::move(found->second);
        contexts.erase(found);
        log(Logger::Level::error,
            "Connection context for session " + context.sessionId + " timed out — cleaning up");
        if (context.responded)
            return;
        host.handlePeerDisconnect(context.sessionId, promptId(id));
        onIo([id](Core& core) {
            if (const auto open = core.connections.find(id); open != core.connections.end())
                core.close(open->second);
        });
    }

    ReplyChannel replyChannel(std::uint64_t id) {
        return ReplyChannel([weak = weak_from_this(), id](std::string bytes) {
            if (auto core = weak.lock())
                core->onMain([id, bytes = std::move(bytes)](Core& live) mutable {
                    live.sendResponse(id, std::move(bytes));
                });
        });
    }

    // --- Request processing (main thread)

    std::optional<CodexSubagentMetadata> codexSubagentMetadata(const JSONValue& payload) const {
        // A remote event's path names a file on its host, never one here.
        if (payload.contains("_remote_host_id"))
            return std::nullopt;
        const auto path = HookRequestRules::nonEmptyString(
            payload.contains("transcript_path") ? &payload["transcript_path"] : nullptr);
        if (!path)
            return std::nullopt;
        return host.codexSubagentMetadata(*path);
    }

    std::optional<std::string> codexNativeSubsessionParentId(const JSONValue& payload) const {
        const auto viaPlugin = payload.find("_via_plugin");
        if (viaPlugin != payload.end() && viaPlugin->is_boolean() && viaPlugin->get<bool>())
            return std::nullopt;
        const auto source = payload.find("_source");
        if (source == payload.end() || !source->is_string() ||
            SessionSnapshot::normalizedSupportedSource(source->get_ref<const std::string&>()) != "codex")
            return std::nullopt;
        if (!HookRequestRules::rawSessionId(payload))
            return std::nullopt;
        const auto metadata = codexSubagentMetadata(payload);
        if (!metadata)
            return std::nullopt;
        return host.findSessionId(metadata->parentThreadId);
    }

    /// Moves a sub-session's payload onto its parent card, in place, or gives the answer that swallows it.
    /// The card lookups read the application state, so this runs on the main thread, over the payload
    /// parsed before; a rewritten payload becomes the request's event without being parsed again.
    std::optional<std::string> routeSubsessionPayloadIfNeeded(ParsedHookRequest& request) {
        using namespace HookRequestRules;
        const std::string mode = settings.string("pluginSessionMode").value_or("merge");
        const bool hide = mode == "hide";
        const bool merge = mode == "merge";
        if (!request.pluginOrCodex && (!request.cursor || (!hide && !merge)))
            return std::nullopt;
        JSONValue* found = request.payload();
        if (found == nullptr)
            return std::nullopt;
        JSONValue& payload = *found;
        const auto hidden = [] { return std::optional<std::string>(hiddenHookAnswer); };
        const auto rewritten = [&request](JSONValue changed) {
            request.nameless.reset();
            request.event = HookEvent::fromJSON(std::move(changed));
            return std::optional<std::string>{};
        };
        // Cursor's sub-agents are folded by the Cursor router once it exists; until then they stay apart.
        if (!hide && !merge)
            return std::nullopt;
        const bool asks = isAskForTheUser(payload);
        const auto viaPlugin = payload.find("_via_plugin");
        const auto source = payload.find("_source");
        const std::optional<std::string> sourceText = source != payload.end() && source->is_string()
                                                          ? std::optional(source->get<std::string>())
                                                          : std::nullopt;
        if (viaPlugin != payload.end() && viaPlugin->is_boolean() && viaPlugin->get<bool>() &&
            SessionSnapshot::normalizedSupportedSource(sourceText) != "codex") {
            if (hide && !asks)
                return hidden();
            if (!sourceText)
                return std::nullopt;
            const auto ppid = pluginPpid(payload);
            if (!ppid)
                return std::nullopt;
            const auto card = host.pluginSessionId(sourceText, *ppid);
            if (!card)
                return std::nullopt;
            payload["session_id"] = *card;
            return rewritten(std::move(payload));
        }
        const auto child = rawSessionId(payload);
        if (!child)
            return std::nullopt;
        const auto metadata = codexSubagentMetadata(payload);
        const auto parent = codexNativeSubsessionParentId(payload);
        if (!metadata && !parent)
            return std::nullopt;
        if (hide && !asks)
            return hidden();
        if (!parent)
            return std::nullopt;
        JSONValue merged = codexMergedSubagentPayload(std::move(payload), *parent, *child,
                                                      metadata ? metadata->agentType : std::nullopt);
        if (hide)
            merged[std::string(StatusDriverRouting::hiddenSubsessionAskKey)] = true;
        return rewritten(std::move(merged));
    }

    void processRequest(std::uint64_t id, ParsedHookRequest request) {
        if (auto hidden = routeSubsessionPayloadIfNeeded(request)) {
            sendResponse(id, std::move(*hidden));
            return;
        }
        if (!request.event) {
            sendResponse(id, std::string(parseFailedReply));
            return;
        }
        const HookEvent event = std::move(*request.event);
        const TimePoint now = clock();
        host.recordHookEvent(DiagnosticHookEvent::of(event, now));

        if (StatusDriverRouting::dropsUnsupportedSource(event)) {
            sendResponse(id, std::string(emptyReply));
            return;
        }
        if (StatusDriverRouting::dropsExcludedCwd(
                event, settings.string("excludedHookCwdSubstrings").value_or(""))) {
            sendResponse(id, std::string(emptyReply));
            return;
        }
        if (failsRemoteFilter(event)) {
            sendResponse(id, std::string(emptyReply));
            return;
        }
        if (auto post = HookRequestRules::webhookRequest(event, now, settings))
            webhook.post(std::move(*post));

        switch (StatusDriverRouting::routeKind(event)) {
        case HookRouteKind::event:
            host.handleEvent(event);
            sendResponse(id, std::string(emptyReply));
            return;
        case HookRouteKind::question:
            monitorPeerDisconnect(id, host.peerDisconnectSessionId(event));
            host.handleQuestion(event, promptId(id), replyChannel(id));
            return;
        case HookRouteKind::permission:
            break;
        }
        if (StatusDriverRouting::autoApproves(event,
                                              commaSet(settings.string("autoApproveTools").value_or("")))) {
            sendResponse(id, std::string(StatusReplies::allow));
            return;
        }
        if (event.toolName == "AskUserQuestion") {
            monitorPeerDisconnect(id, event.sessionId.value_or("default"));
            host.handleAskUserQuestion(event, promptId(id), replyChannel(id));
            return;
        }
        monitorPeerDisconnect(id, host.peerDisconnectSessionId(event));
        // Only a Codex request asks where Codex's home is: finding it reads the user's home folder.
        if (StatusDriverRouting::isCodexEvent(event))
            if (auto lookup = HookServer::providerDeferLookup(event, options.codexHome())) {
                deferToAutoReview(id, std::move(*lookup), event);
                return;
            }
        host.handlePermissionRequest(event, promptId(id), replyChannel(id));
    }

    /// Codex's automatic reviewer may decide this request: then it gets "{}" at once and no ask opens;
    /// otherwise it takes the normal road, if its peer is still there.
    void deferToAutoReview(std::uint64_t id, CodexPermissionRules::ReviewerLookup lookup, HookEvent event) {
        options.decideAutoReview(
            [weak = weak_from_this(), id, lookup = std::move(lookup), event = std::move(event)]() mutable {
                const bool decides = CodexPermissionRules::autoReviewDecides(lookup);
                if (auto core = weak.lock())
                    core->onMain([id, decides, event = std::move(event)](Core& live) {
                        if (decides) {
                            live.sendResponse(id, std::string(CodexPermissionRules::noDecisionAnswer));
                            return;
                        }
                        if (!live.contexts.contains(id))
                            return;
                        live.host.handlePermissionRequest(event, promptId(id), live.replyChannel(id));
                    });
            });
    }

    bool failsRemoteFilter(const HookEvent& event) const {
        const auto filter = HookRequestRules::remoteCwdFilter(event, host.remoteHosts());
        if (!filter)
            return false;
        const JSONValue& payload = event.rawJSON;
        std::optional<std::string> cwd;
        if (const auto found = payload.find("cwd"); found != payload.end() && found->is_string())
            cwd = found->get<std::string>();
        std::optional<std::vector<std::string>> roots;
        if (const auto found = payload.find("workspace_roots"); found != payload.end() && found->is_array()) {
            roots.emplace();
            for (const auto& root : *found) {
                if (!root.is_string()) {
                    roots.reset();
                    break;
                }
                roots->push_back(root.get<std::string>());
            }
        }
        if (HookRequestRules::remoteEventPassesCwdFilter(cwd, roots, *filter))
            return false;
        return !HookRequestRules::remoteEventBypassesCwdFilter(event.eventName, event.sessionId,
                                                               host.sessionIds());
    }
};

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
}

HookServer::~HookServer() {
    core_->alive = false;
    core_->parsingStopped = true;
    if (core_->pendingRemoval)
        core_->pendingRemoval->run();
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
