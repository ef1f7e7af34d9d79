// The application's end of the hook socket: reads each request to the peer's half-close on the I/O thread,
// parses it there (or on a worker when it is large), applies it on the main thread, answers plain events at
// once (on receipt, when told to) and holds asks until the application answers them.
#pragma once

#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "Vidav/HookServer/HookServerHost.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vidav {

class SerialQueue;
class SettingsBackend;

struct HookServerOptions {
    /// Receives each log line of the server, on the main thread or the I/O thread; the default writes to the
    /// log under "HookServer".
    using LogSink = std::function<void(Logger::Level, std::string_view)>;

    /// How long an unanswered held connection lives before it is closed and its ask withdrawn.
    Duration heldConnectionLifetime = std::chrono::seconds{86'400};
    /// The socket file stays this long after stop(), then is removed if it is still ours.
    Duration socketRemovalDelay = std::chrono::seconds{1};
    /// A connection that sends no byte for this long before its half-close is closed without a reply.
    std::chrono::milliseconds idleTimeout{60'000};
    /// Connections open at once; one more is closed as soon as it is accepted.
    std::size_t maxOpenConnections = 1'024;
    /// Runs the parsing of a request larger than one read, so a big payload never holds a small one that
    /// arrives meanwhile (the I/O thread only checks a plain event's text, to answer it before the parse);
    /// the default is a worker thread of the server's own.
    std::function<void(std::function<void()>)> parseLargeRequest;
    /// Runs the test whether Codex's automatic reviewer decides a permission request, which reads Codex's
    /// files and so stays off the main thread; the default is a worker thread of the server's own.
    std::function<void(std::function<void()>)> decideAutoReview;
    /// The Codex home folder whose config.toml names the reviewer; the default is the installer's.
    std::function<std::string()> codexHome;
    LogSink log;
    /// The folder each remote host's socket is made in; empty: defaultRemoteSocketFolder().
    std::string remoteSocketFolder;
    /// Answer a plain event (no ask) "{}" on the I/O thread as soon as it is parsed, and apply it on the main
    /// thread afterwards, in its order among the others: an agent's hook then never waits while the main
    /// thread builds a view. One larger than one read is answered once its text is checked, before its parse,
    /// and keeps its place in that order while the parse runs. Off, the main thread writes the answer as it
    /// takes the event, before its rules and its card.
    bool answerEventsOnReceipt = false;
};

/// Why the server listens on nothing. In every case agents' hooks cannot reach this instance.
enum class HookListenFailure {
    /// The socket path does not fit a socket address.
    pathTooLong,
    /// The socket's name is taken by a file of another user, or by something that is not a socket.
    nameTaken,
    /// Another instance answers on the socket (one started with another home holds another lock).
    anotherInstance,
    /// The folder of the remote hosts' sockets cannot be made, or is not this user's alone.
    folderUnsafe,
    /// Creating, binding or listening failed.
    listenFailed,
};

class HookServer {
public:
    using LogSink = HookServerOptions::LogSink;
    using Options = HookServerOptions;

    /// The largest request processed; one byte more is answered with the empty reply, unread.
    static constexpr std::size_t largestRequestBytes = 10'485'760;
    /// The most bytes one read asks for. A request that fits in one read is parsed on the I/O thread.
    static constexpr std::size_t readChunkBytes = 65'536;
    /// Requests (and closes) applied in one turn of the main queue; more wait for the next turn, behind
    /// whatever else was posted meanwhile.
    static constexpr std::size_t requestsPerMainTurn = 16;
    /// With this many plain events answered on receipt waiting for the main thread, or this many of their
    /// bytes, a plain event's answer waits for its application again, as an ask's does: agents that outpace
    /// the application are slowed down rather than queued without end. Asks and the other requests that wait
    /// for their answer are not counted: each holds its connection, so the cap on open connections bounds
    /// them, and a plain event's answer never waits behind hundreds of asks the main thread has still to
    /// open. The bytes bound what the large ones hold while they wait.
    static constexpr std::size_t receiptAnswerBacklog = 1'024;
    static constexpr std::size_t receiptAnswerBacklogBytes = 4 * 1'048'576;
    static constexpr std::string_view emptyReply = "{}";
    static constexpr std::string_view parseFailedReply = R"({"error":"parse_failed"})";

    /// Called on the main thread; starts nothing. `appState`, the queues and `settings` outlive the server.
    /// `settings` is the store every request's rules read ("excludedHookCwdSubstrings", "autoApproveTools",
    /// "pluginSessionMode", the webhook's keys), on the main thread: the application's own, a test's own.
    HookServer(HookServerHost& appState, MainQueue& mainQueue, IoThread& ioThread, VidavClock clock,
               SettingsBackend& settings, Options options = {});
    ~HookServer();
    HookServer(const HookServer&) = delete;
    HookServer& operator=(const HookServer&) = delete;

    /// Listens on SocketPath::path(). A failure is logged, returned and leaves the server without a listener.
    std::expected<void, HookListenFailure> start();
    /// Stops accepting; the socket file is removed socketRemovalDelay later if it is still the one bound.
    /// Connections already accepted carry on.
    void stop();

    /// Listens on a socket of the host's own for its ssh forward (mode 0600, in a folder only this user can
    /// enter) and gives its path. Whatever comes in on it is that host's: the server sets the payload's
    /// "_remote_host_id" and "_remote_host_name" to `hostId` and `hostName`, whatever the payload said, and
    /// only such a payload counts as remote. Listening again for a host that has a socket keeps the socket
    /// and takes the new name. A blank id is refused (listenFailed). Main thread.
    std::expected<std::string, HookListenFailure> listenForRemoteHost(const std::string& hostId,
                                                                      const std::string& hostName);
    /// Closes the host's socket and removes its file; connections already accepted carry on. Main thread.
    void stopListeningForRemoteHost(const std::string& hostId);
    /// "vidav-remote" in $XDG_RUNTIME_DIR when that is a folder of this user's, else "vidav-<uid>-remote"
    /// beside the hook socket.
    static std::string defaultRemoteSocketFolder();
    /// The payload key a remote host's events carry; on the local socket a payload holding it is refused.
    static constexpr std::string_view remoteHostIdKey = "_remote_host_id";
    static constexpr std::string_view remoteHostNameKey = "_remote_host_name";

    /// Where to look for the reviewer of a Codex permission request (not an AskUserQuestion call); none for
    /// any other event.
    static std::optional<CodexPermissionRules::ReviewerLookup>
    providerDeferLookup(const HookEvent& event, const std::string& codexHome);

    /// The prompt id of a held connection: "conn:" and its number. Numbers are never reused.
    static std::string promptId(std::uint64_t connectionId);

    /// Applies now, on the main thread, every request read and parsed so far that waits for its turn: at
    /// quit, so the sessions file holds what the waiting agents sent, and at launch, so hooks that came in
    /// meanwhile are not kept waiting behind the rest of it.
    void applyWaitingRequests();
    /// Requests read and parsed that the main thread has not applied yet (any thread).
    std::size_t waitingRequestCount() const;

    /// Held connections whose answer is still owed or whose close has not been seen yet.
    std::size_t heldConnectionCount() const;
    /// Connections open on the I/O thread (read from any thread).
    std::size_t openConnectionCount() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
    /// The default worker of `parseLargeRequest`; emptied and joined before the core goes.
    std::unique_ptr<SerialQueue> largeRequestParser_;
    /// The default worker of `decideAutoReview`; emptied and joined before the core goes.
    std::unique_ptr<SerialQueue> autoReviewWorker_;
};

} // namespace vidav
