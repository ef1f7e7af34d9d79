// The hook server's inside, shared by the files that build it: the connection and request types and the core
// that the I/O thread and the main thread share. Included only by Vidav/HookServer/HookServer*.cpp.
#pragma once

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
#include "ZovirOrez/Support/ByteSearch.h"
#include "ZovirOrez/Support/DescriptorReserve.h"
#include "ZovirOrez/Support/JSONMemberSelection.h"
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
#include <condition_variable>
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

namespace HookServerInternals {

using Protocol = asio::local::stream_protocol;

/// Comma list as the auto-approve setting reads: empty pieces dropped, pieces untrimmed.
inline std::set<std::string> commaSet(std::string_view list) {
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

/// The remote host a socket of its own stands for: what the server writes into each payload that comes in on
/// it.
struct RemoteHostStamp {
    std::string hostId;
    std::string hostName;
};

} // namespace HookServerInternals

using namespace HookServerInternals;

/// One accepted connection. Touched on the I/O thread only.
struct Connection {
    Connection(std::uint64_t id, Protocol::socket socket, std::shared_ptr<const RemoteHostStamp> remote)
        : id(id), socket(std::move(socket)), idle(this->socket.get_executor()), remote(std::move(remote)) {}

    std::uint64_t id;
    Protocol::socket socket;
    asio::steady_timer idle;
    /// The host whose socket it came in on; none on the local hook socket.
    std::shared_ptr<const RemoteHostStamp> remote;
    /// What has come so far; grows with the request and is given back once it is read.
    std::string buffer;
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
    /// Its answer went on the I/O thread when it was parsed: applying it writes nothing more.
    bool answeredOnReceipt = false;
    /// It came in on the local socket naming a remote host: refused, as only a host's own socket makes an
    /// event remote.
    bool claimsRemoteHost = false;
    /// The request's size in bytes.
    std::size_t size = 0;
    /// An empty object: a remote hook's look whether a server answers before it sends a request that
    /// waits for the user, since a dead forward's listener takes connections and never answers.
    bool answersOnly = false;

    /// `remote` is the host whose socket the bytes came in on; none for the local socket.
    static ParsedHookRequest of(std::string_view bytes, const RemoteHostStamp* remote) {
        ParsedHookRequest request;
        request.size = bytes.size();
        const HookRequestRules::RequestMarks marks = HookRequestRules::requestMarks(bytes);
        request.pluginOrCodex = marks.pluginOrCodex;
        request.cursor = marks.cursor;
        auto parsed = parseJSON(bytes);
        if (!parsed || !parsed->is_object())
            return request;
        request.answersOnly = parsed->empty();
        // Written before the payload becomes an event: the event's session id carries the host.
        if (remote) {
            (*parsed)[std::string(HookServer::remoteHostIdKey)] = remote->hostId;
            (*parsed)[std::string(HookServer::remoteHostNameKey)] = remote->hostName;
        } else if (parsed->contains(std::string(HookServer::remoteHostIdKey))) {
            request.claimsRemoteHost = true;
            return request;
        }
        if (hookEventName(*parsed).empty())
            request.nameless = std::move(*parsed);
        else
            request.event = HookEvent::fromJSON(std::move(*parsed));
        return request;
    }

    /// Whether `bytes` parse to a plain event, from the few members its road depends on: the same answer as
    /// answerKnownOnReceipt() on the whole parse, for a fraction of its time.
    static bool plainEvent(std::string_view bytes, const RemoteHostStamp* remote) {
        static constexpr JSONMemberSelection members[] = {{hookEventNameKeys[0]},
                                                          {hookEventNameKeys[1]},
                                                          {hookEventNameKeys[2]},
                                                          {hookEventNameKeys[3]},
                                                          {"_source"},
                                                          {"question"},
                                                          {HookServer::remoteHostIdKey}};
        auto parsed = parseJSONMembersQuietly(bytes, members);
        if (!parsed || !parsed->is_object() || (!remote && parsed->contains(HookServer::remoteHostIdKey)))
            return false;
        const auto event = HookEvent::fromJSON(std::move(*parsed));
        return event && StatusDriverRouting::routeKind(*event) == HookRouteKind::event;
    }

    /// A plain event, whose answer is "{}" whatever the main thread's rules decide: routing may swallow it
    /// or move it to another card, the drops answer "{}" too, and none of them turns it into an ask.
    bool answerKnownOnReceipt() const {
        return event && StatusDriverRouting::routeKind(*event) == HookRouteKind::event;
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

/// A request answered on receipt before its parse: its bytes, until the parsing worker (or the main thread,
/// when it applies everything at once) has made them its request. `state` is read and written under the
/// hand-off's mutex.
struct PendingParse {
    enum class State { waiting, parsing, parsed };
    std::string bytes;
    std::shared_ptr<const RemoteHostStamp> remote;
    State state = State::waiting;
};

/// What the I/O thread hands to the main thread about one connection: its parsed request, or (without one)
/// that it closed. An item with `pending` keeps its request's place while the parse is still to come: the
/// agent has its answer and may send its next event, which must be applied after this one.
struct MainBoundHookItem {
    std::uint64_t id = 0;
    std::shared_ptr<ParsedHookRequest> request;
    std::shared_ptr<PendingParse> pending;

    bool ready() const { return !pending || pending->state == PendingParse::State::parsed; }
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
    /// Each remote host's own socket, by host id.
    struct RemoteSocket {
        std::string path;
        FileIdentity identity;
    };
    std::map<std::string, RemoteSocket> remoteSockets;
    std::uint64_t nextRemoteSocket = 1;

    // I/O thread.
    std::shared_ptr<Protocol::acceptor> acceptor;
    /// The remote hosts' listeners and what each stamps, by host id.
    struct RemoteAcceptor {
        std::shared_ptr<Protocol::acceptor> acceptor;
        std::shared_ptr<const RemoteHostStamp> stamp;
    };
    std::map<std::string, RemoteAcceptor> remoteAcceptors;
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections;
    std::optional<asio::steady_timer> acceptRetry;
    /// Kept for the moment every other descriptor is taken: it takes each waiting connection in turn and
    /// closes it at once.
    DescriptorReserve spareForRefusals;
    /// The one read buffer of the I/O thread: a connection is read only once bytes are there, straight into
    /// this, so an idle connection holds no buffer of its own. Allocated with the first read.
    std::unique_ptr<std::array<char, HookServer::readChunkBytes>> readBuffer;

    // Any thread: set when the server goes, so queued parsing is skipped.
    std::atomic<bool> parsingStopped{false};

    // Any thread: requests and closes waiting for the main thread, in the order the I/O thread saw them, and
    // whether a turn of the main queue is already due to take them. The main queue never holds more than
    // that one turn of the server's, however many requests wait: a quit signal, a redraw or an answer the
    // user gave comes in between two turns rather than behind the whole backlog.
    mutable std::mutex handoffMutex;
    std::deque<MainBoundHookItem> handoff;
    bool handoffTurnPosted = false;
    /// Told whenever a pending parse ends, for the main thread that waits for one to apply everything.
    std::condition_variable pendingParsed;
    /// The requests of `handoff` (and their bytes) that were answered on receipt: what the receipt backlog
    /// counts.
    std::size_t answeredWaiting = 0;
    std::size_t answeredWaitingBytes = 0;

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

    std::expected<void, HookListenFailure> start();

    /// Whether something accepts a connection on the socket at `path`.
    static bool socketAnswers(const std::string& path);

    /// The log, and standard error when a person reads it in a terminal.
    void tellUnreachable(const std::string& message) const;

    void stop();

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

    /// Creates, binds and opens a listener at `path` (which must not exist) whose socket file has `mode`
    /// from its first moment at that name.
    std::expected<std::shared_ptr<Protocol::acceptor>, HookListenFailure>
    bindListener(const std::string& path, mode_t mode);

    std::expected<std::string, HookListenFailure> listenForRemoteHost(const std::string& hostId,
                                                                      const std::string& hostName);
    void stopListeningForRemoteHost(const std::string& hostId);
    /// The remote sockets' folder, made mode 0700 if missing; none when it is not this user's alone.
    std::optional<std::string> remoteFolder();

    void accept();
    /// Out of descriptors: closes every connection waiting to be accepted, through the spare descriptor, so
    /// that each bridge ends at once without an answer (its agent goes on) rather than at its own time limit.
    /// A connection that finds descriptors free again (the accept that failed came just before they were) is
    /// served as `accept` would, with `remote` its stamp.
    void refuseWaiting(const std::shared_ptr<Protocol::acceptor>& listener,
                       std::shared_ptr<const RemoteHostStamp> remote);
    /// Accepts on one remote host's listener while it is that host's.
    void acceptRemote(const std::string& hostId, std::shared_ptr<Protocol::acceptor> listener);

    /// Asio opens descriptors without close-on-exec. A child the application starts (a terminal jump, a
    /// helper) would otherwise inherit a held connection and keep it open after the server answers and
    /// closes it, and the waiting bridge would never see the end of its reply.
    static void keepFromChildren(int descriptor);

    void admit(Protocol::socket socket, std::shared_ptr<const RemoteHostStamp> remote);

    // --- Reading and writing (I/O thread)

    void armIdle(const std::shared_ptr<Connection>& connection);

    void read(const std::shared_ptr<Connection>& connection);

    /// Reads what has arrived on a connection whose bytes are ready.
    void readReady(const std::shared_ptr<Connection>& connection);

    void received(const std::shared_ptr<Connection>& connection, std::error_code error,
                  std::string_view bytes);

    /// A plain event larger than one read, answered now and handed over in its place, its parse queued on
    /// the worker; false (nothing done) when it is no plain event or the receipt backlog is full.
    bool answerBeforeParse(const std::shared_ptr<Connection>& connection, std::string& bytes);

    /// Any thread: parses a pending request (unless another thread has taken it) into `request`, and makes
    /// sure a turn of the main queue takes it.
    void parsePending(const std::shared_ptr<PendingParse>& pending,
                      const std::shared_ptr<ParsedHookRequest>& request);

    /// Hands a parsed request to the main thread, then watches for the peer's hang-up.
    void deliver(const std::shared_ptr<Connection>& connection, ParsedHookRequest request);

    /// Any thread: queues `item` for the main thread and makes sure a turn there will take it.
    void handToMain(MainBoundHookItem item);

    void postHandoffTurn();

    /// Main thread: one turn of the hand-off, a bounded number of items; another turn is posted behind
    /// whatever else the main queue holds when more wait.
    void takeHandoffTurn();

    /// Main thread: applies everything handed over so far, at once. What arrives meanwhile waits for its
    /// turn, so a steady stream of requests cannot keep this from returning.
    void applyWaiting();

    void apply(MainBoundHookItem item);

    std::size_t waitingCount() const;
    /// Whether the plain events answered on receipt that wait for the main thread are within the backlog.
    bool receiptBacklogHasRoom() const;
    /// Main thread, under handoffMutex: takes the first `count` items of the hand-off, up to the first one
    /// whose parse is still to come.
    std::deque<MainBoundHookItem> takeHandedOver(std::size_t count);

    /// Closes the connection once the peer has gone entirely: it has half-closed already, so only a hang-up
    /// tells it went away while its reply was still owed.
    void watchHangup(const std::shared_ptr<Connection>& connection);

    void hungUp(const std::shared_ptr<Connection>& connection);

    void send(std::uint64_t id, std::string bytes);

    void close(std::shared_ptr<Connection> connection);

    void closeAll();

    // --- Held connections (main thread)

    void sendResponse(std::uint64_t id, std::string bytes);

    void monitorPeerDisconnect(std::uint64_t id, std::string sessionId);

    void connectionClosed(std::uint64_t id);

    void reap(std::uint64_t id);

    ReplyChannel replyChannel(std::uint64_t id);

    // --- Request processing (main thread)

    std::optional<CodexSubagentMetadata> codexSubagentMetadata(const JSONValue& payload) const;

    std::optional<std::string> codexNativeSubsessionParentId(const JSONValue& payload) const;

    /// Moves a sub-session's payload onto its parent card, in place, or gives the answer that swallows it.
    /// The card lookups read the application state, so this runs on the main thread, over the payload
    /// parsed before; a rewritten payload becomes the request's event without being parsed again.
    std::optional<std::string> routeSubsessionPayloadIfNeeded(ParsedHookRequest& request);

    void processRequest(std::uint64_t id, ParsedHookRequest request);

    /// Codex's automatic reviewer may decide this request: then it gets "{}" at once and no ask opens;
    /// otherwise it takes the normal road, if its peer is still there.
    void deferToAutoReview(std::uint64_t id, CodexPermissionRules::ReviewerLookup lookup, HookEvent event);

    bool failsRemoteFilter(const HookEvent& event) const;
};

} // namespace vidav
