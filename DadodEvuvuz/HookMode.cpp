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
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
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

/// Sends the request and, for a blocking event, prints the decision.
void exchange(const BridgeDebugLog& debugLog, const std::string& socketPath,
              const HookPayloadText::Request& request, const EventClassification& classification) {
    const bool blocking = classification.isBlocking();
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
    makeRoomForRequest(descriptor, request.size());
    const std::size_t sent = sendAll(descriptor, request.pieces, request.unchanging);
    if (const std::size_t size = request.size(); sent < size)
        debugLog.append([&] {
            return "request cut after " + std::to_string(sent) + " of " + std::to_string(size) +
                   " bytes, dropping";
        });
    // The half-close is the only end-of-request mark.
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
        // follows the application's own bookkeeping.
        awaitReply(descriptor);
    ::close(descriptor);
}

/// The agent's payload, or nothing after a log line that says why it cannot be an event.
std::optional<HookPayloadText> readPayload(const BridgeDebugLog& debugLog, InputBytes input) {
    if (input.empty()) {
        debugLog.append("stdin empty, dropping");
        return std::nullopt;
    }
    auto payload = HookPayloadText::read(std::move(input));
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
    InputBytes input = InputBytes::readAll(STDIN_FILENO);
    const auto inputEnded = std::chrono::steady_clock::now();
    HookDeadline::enter(Stage::parsingInput);
    HookDeadline::arm(plainLimit); // the shorter limit holds until the event is known to block
    const std::size_t inputSize = input.size();
    debugLog.append([&] { return BridgeDebugLog::stdinShapeLine(inputSize); });

    std::optional<HookPayloadText> read = readPayload(debugLog, std::move(input));
    if (!read)
        return;
    HookPayloadText& payload = *read;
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

    exchange(debugLog, socketPath, request, classification);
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
