#include "DadodEvuvuz/HookMode.h"

#include "DadodEvuvuz/BridgeCommandLine.h"
#include "DadodEvuvuz/HookDeadline.h"
#include "DadodEvuvuz/HookPayload.h"
#include "DadodEvuvuz/HookPayloadText.h"
#include "DadodEvuvuz/HookSocket.h"
#include "DadodEvuvuz/ProcessAncestry.h"
#include "DadodEvuvuz/StatusLineMode.h"
#include "ZovirOrez/Agents/CLIProcessResolver.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Bridge/BridgeDebugLog.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Hooks/HookEventName.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/Text.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vidav {
namespace {

constexpr std::size_t ancestryDepth = 6;
constexpr std::chrono::seconds inputLimit{5};
// Counted from the end of the input; a blocking event's limit ends once its request is sent.
constexpr std::chrono::seconds plainLimit{4};
constexpr std::chrono::seconds blockingLimit{8};
// Which client shows the pane is worth a moment, not the event: a tmux that does not answer (a stale or
// foreign server socket) is given up on.
constexpr std::chrono::milliseconds tmuxProbeLimit{300};

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return buffer.data();
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> environmentValue(const EnvironmentVariables& environment, const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

/// Where the event comes from and which process stands for its session, from the parent chain.
struct Origin {
    std::optional<std::string> effectiveSource;
    std::int32_t trackedPID = 0;
    std::int32_t sessionPID = 0;
    bool codexHookDaemonHosted = false;
};

Origin findOrigin(HookPayloadText& payload, const BridgeCommandLine& commandLine,
                  std::int32_t immediateParentPID, const Ancestry& ancestry) {
    Origin origin;
    const std::optional<std::string> inferredSource =
        commandLine.sourceTag ? commandLine.sourceTag : CLIProcessResolver::inferSource(ancestry);
    const std::optional<std::string> cliPromoted =
        CLIProcessResolver::cliVariantOverride(inferredSource, ancestry);
    origin.effectiveSource = cliPromoted ? cliPromoted : inferredSource;
    if (origin.effectiveSource) {
        payload.set("_source", *origin.effectiveSource);
        if (!commandLine.sourceTag)
            payload.set("_via_plugin", true);
    }
    origin.trackedPID =
        CLIProcessResolver::resolvedTrackedPID(immediateParentPID, origin.effectiveSource, ancestry);
    origin.sessionPID =
        CLIProcessResolver::resolvedSessionPID(immediateParentPID, origin.effectiveSource, ancestry);
    payload.set("_ppid", origin.trackedPID);
    if (origin.trackedPID != immediateParentPID)
        payload.set("_hook_ppid", immediateParentPID);

    if (origin.effectiveSource == "codex") {
        std::optional<std::vector<std::string>> trackedArguments;
        if (CodexHookProvenance::appRunsTrackedHost(origin.trackedPID, ancestry))
            trackedArguments = processArguments(origin.trackedPID);
        payload.set(CodexTerminalRule::hookHostKey, std::string(rawValue(CodexHookProvenance::classify(
                                                        origin.trackedPID, ancestry, trackedArguments))));
        const std::int32_t trackedPID = origin.trackedPID;
        origin.codexHookDaemonHosted = CodexHookProvenance::isDaemonHosted(
            trackedPID, ancestry, [&](std::int32_t pid) -> std::optional<std::vector<std::string>> {
                if (pid == trackedPID && trackedArguments)
                    return trackedArguments;
                return processArguments(pid);
            });
        payload.set(CodexTerminalRule::hookDaemonKey, origin.codexHookDaemonHosted);
    }
    if (origin.effectiveSource == "cline")
        payload.set("_ppid", 0);
    return origin;
}

/// The keys the application reads the event name from, for the one function that reads it.
JSONValue eventNameKeys(const HookPayloadText& payload) {
    JSONValue keys = JSONValue::object();
    for (const std::string_view key : hookEventNameKeys)
        if (const JSONValue* value = payload.find(key))
            keys[std::string(key)] = *value;
    return keys;
}

TerminalProbes realTerminalProbes(std::int32_t trackedPID, const Ancestry& ancestry, ProcessStats& stats) {
    TerminalProbes probes;
    probes.tmuxClientTTY = [](const std::string& pane) -> std::optional<std::string> {
        const auto tmux = findBinary("tmux");
        if (!tmux)
            return std::nullopt;
        return runCommand(*tmux, {"display-message", "-p", "-t", pane, "-F", "#{client_tty}"},
                          tmuxProbeLimit);
    };
    probes.terminalDevice = [trackedPID, &ancestry, &stats] {
        std::vector<std::int32_t> pids;
        for (const AncestorProcess& entry : ancestry)
            pids.push_back(entry.pid);
        return detectTTY(trackedPID, pids, stats);
    };
    return probes;
}

/// Ends the request with the half-close, the only end-of-request mark, and waits for the reply: a blocking
/// event's decision is printed. `whole` says whether the whole request went.
void finishExchange(const BridgeDebugLog& debugLog, int descriptor, const EventClassification& classification,
                    bool whole) {
    const bool blocking = classification.isBlocking();
    ::shutdown(descriptor, SHUT_WR);
    if (blocking)
        HookDeadline::cancel(); // the user may take as long as they need
    else
        HookDeadline::enter(HookDeadline::Stage::readingReply);
    if (blocking)
        writeAll(STDOUT_FILENO, decisionOutput(recvAll(descriptor), classification.isGeminiBasedSource));
    else
        // The application answers once it has read the whole request, and what it answers a plain event
        // is never printed: its first byte (or its close) is all there is to wait for, not the close that
        // follows the application's own bookkeeping. The application answers every plain event it takes:
        // a close with no answer after a whole request (which the socket may have held whole before the
        // application gave up on it) is a drop.
        if (!awaitReply(descriptor) && whole)
            debugLog.append("the application hung up without answering, dropping");
    ::close(descriptor);
}

bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

/// Whether the object's first member is written with blanks (after its brace, around its colon), as
/// Python's json module writes by default: such a payload goes out compacted, never as read, so lending its
/// bytes would only give the application a connection to drop. Nothing when the first key has not all come.
std::optional<bool> firstMemberHasBlanks(std::string_view input) {
    std::size_t at = 1;
    if (at < input.size() && isBlank(input[at]))
        return true;
    if (at >= input.size() || input[at] != '"')
        return false;
    for (++at; at < input.size() && input[at] != '"'; ++at)
        if (input[at] == '\\')
            ++at;
    if (at + 2 >= input.size())
        return std::nullopt;
    return isBlank(input[at + 1]) || (input[at + 1] == ':' && isBlank(input[at + 2]));
}

/// A large input's first bytes lent to the application while the rest is still on its way: the
/// application reads them on its own thread while the bridge reads and checks the rest, rather than after.
/// The connection is used only when the request, once made, begins with exactly the bytes lent; otherwise,
/// and when the input turns out to be no event, it is closed before its end. The bytes lent never end in a
/// closing brace or a blank, so the application then holds no whole object: it reads them as an unreadable
/// request and drops them, as it drops any text it cannot parse.
class EarlyRequest {
public:
    explicit EarlyRequest(const std::string& socketPath) : socketPath_(socketPath) {}
    ~EarlyRequest() { abandon(); }
    EarlyRequest(const EarlyRequest&) = delete;
    EarlyRequest& operator=(const EarlyRequest&) = delete;

    /// Lends what of `input` (all that was read so far) may go now, without waiting for the application.
    void arrived(std::string_view input) {
        if (givenUp_)
            return;
        // The request begins with the object's brace: the input's own must be its first byte.
        if (input.front() != '{') {
            givenUp_ = true;
            return;
        }
        std::size_t end = input.size();
        while (end > lent_ && (input[end - 1] == '}' || isBlank(input[end - 1])))
            --end;
        if (end - lent_ < lentPieceBytes)
            return;
        if (!firstMemberHasBlanks_)
            firstMemberHasBlanks_ = firstMemberHasBlanks(input);
        if (!firstMemberHasBlanks_)
            return;
        if (*firstMemberHasBlanks_) {
            givenUp_ = true;
            return;
        }
        if (descriptor_ < 0) {
            // Only a connection made at once: one that would wait is made the ordinary way, later.
            const auto connected = connectSocket(socketPath_, std::chrono::milliseconds(1));
            if (!connected) {
                givenUp_ = true;
                return;
            }
            descriptor_ = *connected;
            const int flags = ::fcntl(descriptor_, F_GETFL);
            if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags | O_NONBLOCK) != 0) {
                abandon();
                return;
            }
        }
        makeRoomForRequest(descriptor_, end);
        lent_ += lend(descriptor_, input.substr(lent_, end - lent_));
    }

    /// The payload's text, once read, when it is not the input as read (compacted or repaired) and nothing
    /// was lent while reading because the first member had blanks: nothing writes to it again, so it is lent
    /// as the input is, and the application reads it while the bridge finds the event's origin.
    void rewritten(std::string_view text) {
        if (lent_ > 0 || descriptor_ >= 0 || firstMemberHasBlanks_ != true || text.empty())
            return;
        givenUp_ = false;
        firstMemberHasBlanks_ = false;
        rewrittenText_ = text.data();
        arrived(text);
    }

    /// The connection, waiting again, when `request` begins with the bytes lent, and the pieces of it still
    /// to send; otherwise the connection is closed.
    std::optional<std::pair<int, std::vector<std::string_view>>>
    take(const HookPayloadText::Request& request) {
        if (descriptor_ < 0)
            return std::nullopt;
        std::vector<std::string_view> rest;
        if (lent_ == 0)
            rest = request.pieces;
        // The request's brace stands for the input's first byte, and its pieces of the agent's bytes must
        // follow on from there, as read.
        std::size_t at = lent_ == 0 ? 0 : 1;
        const bool sameText = rewrittenText_ ? request.unchanging.data() == rewrittenText_ : request.readAsIs;
        bool matches = lent_ == 0 || (sameText && request.unchanging.size() >= lent_ &&
                                      !request.pieces.empty() && request.pieces.front() == "{");
        for (std::size_t i = 1; lent_ > 0 && matches && i < request.pieces.size(); ++i) {
            const std::string_view piece = request.pieces[i];
            if (at == lent_) {
                rest.push_back(piece);
                continue;
            }
            if (piece.empty())
                continue;
            if (piece.data() != request.unchanging.data() + at) {
                matches = false;
                break;
            }
            const std::size_t inLent = std::min(piece.size(), lent_ - at);
            at += inLent;
            if (inLent < piece.size())
                rest.push_back(piece.substr(inLent));
        }
        const int flags = matches && at == lent_ ? ::fcntl(descriptor_, F_GETFL) : -1;
        if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            abandon();
            return std::nullopt;
        }
        return std::pair{std::exchange(descriptor_, -1), std::move(rest)};
    }

    std::size_t lent() const { return lent_; }

    void abandon() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
        givenUp_ = true;
    }

private:
    const std::string& socketPath_;
    int descriptor_ = -1;
    bool givenUp_ = false;
    std::size_t lent_ = 0;
    std::optional<bool> firstMemberHasBlanks_;
    const char* rewrittenText_ = nullptr; ///< the text lent from, when it is not the input as read
};

/// Sends the request and, for a blocking event, prints the decision.
void exchange(const BridgeDebugLog& debugLog, const std::string& socketPath,
              const HookPayloadText::Request& request, const EventClassification& classification,
              EarlyRequest& early) {
    const bool blocking = classification.isBlocking();
    const std::size_t size = request.size();
    if (auto taken = early.take(request)) {
        const auto& [descriptor, rest] = *taken;
        setExchangeTimeouts(descriptor, blocking);
        makeRoomForRequest(descriptor, size);
        if (early.lent() + sendAll(descriptor, rest, request.unchanging) == size) {
            finishExchange(debugLog, descriptor, classification, true);
            return;
        }
        // The application has no whole request from this connection, and none is owed to it: the ordinary
        // way below sends it anew.
        ::close(descriptor);
    }
    early.abandon();
    const auto connected = connectSocket(socketPath, std::chrono::milliseconds(blocking ? 3000 : 1000));
    if (!connected) {
        switch (connected.error()) {
        case ConnectFailure::pathTooLong:
            debugLog.append([&] {
                return "socket path is " + std::to_string(socketPath.size()) + " bytes, sun_path holds " +
                       std::to_string(SocketPath::maximumPathBytes);
            });
            break;
        case ConnectFailure::otherPeer:
            debugLog.append("socket peer runs as another user; nothing sent");
            break;
        case ConnectFailure::refused:
            debugLog.append("socket connect refused: nothing listens");
            break;
        case ConnectFailure::failed:
            debugLog.append("socket connect failed");
            break;
        }
        return;
    }
    const int descriptor = *connected;
    setExchangeTimeouts(descriptor, blocking);
    makeRoomForRequest(descriptor, size);
    const std::size_t sent = sendAll(descriptor, request.pieces, request.unchanging);
    if (sent < size)
        debugLog.append([&] {
            return "request cut after " + std::to_string(sent) + " of " + std::to_string(size) +
                   " bytes, dropping";
        });
    finishExchange(debugLog, descriptor, classification, sent == size);
}

/// The agent's payload, or nothing after a log line that says why it cannot be an event.
std::optional<HookPayloadText> readPayload(const BridgeDebugLog& debugLog, InputBytes input, bool lent) {
    if (input.empty()) {
        debugLog.append("stdin empty, dropping");
        return std::nullopt;
    }
    auto payload = HookPayloadText::read(std::move(input), lent);
    if (!payload) {
        const HookPayloadText::Refusal& refusal = payload.error();
        debugLog.append([&] {
            if (refusal.kind == HookPayloadText::Refusal::Kind::notAnObject)
                return "stdin is a JSON " + refusal.typeName + ", not an object, dropping";
            // Why the text is no JSON takes the full parser, asked only for the log.
            const auto parsed = parseJSON(refusal.input);
            return std::string(!parsed && parsed.error().kind == JSONParseError::Kind::tooDeep
                                   ? "stdin nested too deeply, dropping"
                                   : "stdin is not JSON, dropping");
        });
        return std::nullopt;
    }
    return std::move(*payload);
}

void runHookMode(const BridgeDebugLog& debugLog, const EnvironmentVariables& environment,
                 const BridgeCommandLine& commandLine) {
    using Stage = HookDeadline::Stage;
    const std::string socketPath = SocketPath::resolve(environment);
    if (environment.contains("VIDAV_SKIP")) {
        debugLog.append("VIDAV_SKIP is set; nothing read or sent");
        return;
    }
    if (!SocketPath::fitsSunPath(socketPath)) {
        debugLog.append([&] {
            return "VIDAV_SOCKET_PATH is " + std::to_string(socketPath.size()) + " bytes; sun_path holds " +
                   std::to_string(SocketPath::maximumPathBytes);
        });
        return;
    }
    // No socket means no application: stop before reading the agent's input.
    switch (checkSocketFile(socketPath)) {
    case SocketFileCheck::usable:
        break;
    case SocketFileCheck::missing:
        debugLog.append("no socket at the socket path; nothing read or sent");
        return;
    case SocketFileCheck::otherOwner:
        debugLog.append("socket belongs to another user; nothing sent");
        return;
    }

    // From here on a limit is always armed: a payload that is slow to parse or an ancestry that is slow to
    // read costs the agent no more than an application that does not answer.
    HookDeadline::enter(Stage::readingInput);
    HookDeadline::arm(inputLimit);
    EarlyRequest early(socketPath);
    InputBytes input =
        InputBytes::readAll(STDIN_FILENO, [&early](std::string_view read) { early.arrived(read); });
    const auto inputEnded = std::chrono::steady_clock::now();
    HookDeadline::enter(Stage::parsingInput);
    HookDeadline::arm(plainLimit); // the shorter limit holds until the event is known to block
    const std::size_t inputSize = input.size();
    debugLog.append([&] { return BridgeDebugLog::stdinShapeLine(inputSize); });

    std::optional<HookPayloadText> read = readPayload(debugLog, std::move(input), early.lent() > 0);
    if (!read)
        return;
    HookPayloadText& payload = *read;
    if (!payload.readAsIs())
        early.rewritten(payload.bytes());
    repairPayloadKeys(payload, commandLine.sourceTag, commandLine.eventTag);

    HookDeadline::enter(Stage::findingOrigin);
    const std::int32_t immediateParentPID = ::getppid();
    ProcessStats stats;
    const Ancestry ancestry = buildAncestry(immediateParentPID, ancestryDepth, stats);
    const Origin origin = findOrigin(payload, commandLine, immediateParentPID, ancestry);

    if (!payload.contains("session_id") && commandLine.sourceTag && trimmedNonEmpty(*commandLine.sourceTag)) {
        const std::string fallback = *commandLine.sourceTag + "-ppid-" + std::to_string(origin.sessionPID);
        payload.set("session_id", fallback);
        debugLog.append([&] {
            return "session_id missing, generated fallback id: " + BridgeDebugLog::identifier(fallback, 64);
        });
    }
    const JSONValue* sessionId = payload.find("session_id");
    if (!sessionId || !sessionId->is_string() || sessionId->get_ref<const std::string&>().empty()) {
        debugLog.append("no session_id, dropping");
        return;
    }
    const std::string sessionIdText = sessionId->get<std::string>();

    // The application reads the name through the same function, so the bridge waits for a decision exactly
    // when the application treats the event as an ask.
    const std::string eventName = hookEventName(eventNameKeys(payload));
    const std::string normalizedEventName = EventNormalizer::normalize(eventName);

    const EventClassification classification =
        classifyEvent(origin.effectiveSource, normalizedEventName, payload);
    if (classification.isBlocking())
        HookDeadline::arm(std::chrono::duration_cast<std::chrono::microseconds>(
            blockingLimit - (std::chrono::steady_clock::now() - inputEnded)));
    if (normalizedEventName == "ElicitationResult")
        payload.erase("content");

    debugLog.append([&] {
        return BridgeDebugLog::eventShapeLine(eventName, normalizedEventName, sessionIdText, inputSize,
                                              classification.isPermission, classification.isQuestion);
    });

    HookDeadline::enter(Stage::probingTerminal);
    if (!origin.codexHookDaemonHosted)
        addTerminalKeys(payload, environment, realTerminalProbes(origin.trackedPID, ancestry, stats));
    if (!origin.effectiveSource || origin.effectiveSource == "claude")
        payload.set("_claude_config_dir", environmentValue(environment, "CLAUDE_CONFIG_DIR").value_or(""));
    if (!payload.contains("cwd"))
        payload.set("cwd", currentDirectory());

    HookDeadline::enter(Stage::sending);
    const HookPayloadText::Request request = payload.request();
    // The Gemini family's permission requests wait a quarter second before connecting.
    if (classification.isGeminiBasedSource && classification.isPermission)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));

    exchange(debugLog, socketPath, request, classification, early);
}

} // namespace

int runBridge(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const BridgeDebugLog debugLog(BridgeDebugLog::isEnabledInProcessEnvironment());
    HookDeadline::install(debugLog);
    const EnvironmentVariables environment = processEnvironment();
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const BridgeCommandLine commandLine = BridgeCommandLine::parse(arguments);
    if (commandLine.statusLine)
        runStatusLineBridge(debugLog, environment, arguments);
    else
        runHookMode(debugLog, environment, commandLine);
    HookDeadline::cancel(); // the log its handler writes to ends with this function
    return 0;
}

} // namespace vidav
