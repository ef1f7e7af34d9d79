#include "DadodEvuvuz/HookMode.h"

#include "DadodEvuvuz/BridgeCommandLine.h"
#include "DadodEvuvuz/HookPayload.h"
#include "DadodEvuvuz/HookSocket.h"
#include "DadodEvuvuz/ProcessAncestry.h"
#include "ZovirOrez/Agents/CLIProcessResolver.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Bridge/BridgeDebugLog.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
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
constexpr unsigned int stdinAlarmSeconds = 5;
constexpr unsigned int plainAlarmSeconds = 4;
constexpr unsigned int blockingAlarmSeconds = 8;

/// Every time limit ends the process the same way: at once, status 0, nothing flushed or printed.
extern "C" void endOnAlarm(int) {
    ::_exit(0);
}

void installSignalHandlers() {
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = endOnAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
}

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

Origin findOrigin(JSONValue& payload, const BridgeCommandLine& commandLine, std::int32_t immediateParentPID,
                  const Ancestry& ancestry) {
    Origin origin;
    const std::optional<std::string> inferredSource =
        commandLine.sourceTag ? commandLine.sourceTag : CLIProcessResolver::inferSource(ancestry);
    const std::optional<std::string> cliPromoted =
        CLIProcessResolver::cliVariantOverride(inferredSource, ancestry);
    origin.effectiveSource = cliPromoted ? cliPromoted : inferredSource;
    if (origin.effectiveSource) {
        payload["_source"] = *origin.effectiveSource;
        if (!commandLine.sourceTag)
            payload["_via_plugin"] = true;
    }
    origin.trackedPID =
        CLIProcessResolver::resolvedTrackedPID(immediateParentPID, origin.effectiveSource, ancestry);
    origin.sessionPID =
        CLIProcessResolver::resolvedSessionPID(immediateParentPID, origin.effectiveSource, ancestry);
    payload["_ppid"] = origin.trackedPID;
    if (origin.trackedPID != immediateParentPID)
        payload["_hook_ppid"] = immediateParentPID;

    if (origin.effectiveSource == "codex") {
        std::optional<std::vector<std::string>> trackedArguments;
        if (CodexHookProvenance::appRunsTrackedHost(origin.trackedPID, ancestry))
            trackedArguments = processArguments(origin.trackedPID);
        payload[std::string(CodexTerminalRule::hookHostKey)] = std::string(
            rawValue(CodexHookProvenance::classify(origin.trackedPID, ancestry, trackedArguments)));
        const std::int32_t trackedPID = origin.trackedPID;
        origin.codexHookDaemonHosted = CodexHookProvenance::isDaemonHosted(
            trackedPID, ancestry, [&](std::int32_t pid) -> std::optional<std::vector<std::string>> {
                if (pid == trackedPID && trackedArguments)
                    return trackedArguments;
                return processArguments(pid);
            });
        payload[std::string(CodexTerminalRule::hookDaemonKey)] = origin.codexHookDaemonHosted;
    }
    if (origin.effectiveSource == "cline")
        payload["_ppid"] = 0;
    return origin;
}

TerminalProbes realTerminalProbes(std::int32_t trackedPID, const Ancestry& ancestry) {
    TerminalProbes probes;
    probes.tmuxClientTTY = [](const std::string& pane) -> std::optional<std::string> {
        const auto tmux = findBinary("tmux");
        if (!tmux)
            return std::nullopt;
        return runCommand(*tmux, {"display-message", "-p", "-t", pane, "-F", "#{client_tty}"});
    };
    probes.terminalDevice = [trackedPID, &ancestry] {
        std::vector<std::int32_t> pids;
        for (const AncestorProcess& entry : ancestry)
            pids.push_back(entry.pid);
        return detectTTY(trackedPID, pids);
    };
    return probes;
}

/// Sends the request and, for a blocking event, prints the decision.
void exchange(const BridgeDebugLog& debugLog, const std::string& socketPath, const std::string& request,
              const EventClassification& classification) {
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
        case ConnectFailure::failed:
            debugLog.append("socket connect failed");
            break;
        }
        return;
    }
    const int descriptor = *connected;
    setExchangeTimeouts(descriptor, blocking);
    sendAll(descriptor, request);
    // The half-close is the only end-of-request mark.
    ::shutdown(descriptor, SHUT_WR);
    if (blocking)
        ::alarm(0); // the user may take as long as they need
    const std::string reply = recvAll(descriptor);
    if (blocking)
        writeAll(STDOUT_FILENO, decisionOutput(reply, classification.isGeminiBasedSource));
    ::close(descriptor);
}

void runHookMode(const BridgeDebugLog& debugLog, const EnvironmentVariables& environment,
                 const BridgeCommandLine& commandLine) {
    const std::string socketPath = SocketPath::resolve(environment);
    if (environment.contains("VIDAV_SKIP"))
        return;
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
        return;
    case SocketFileCheck::otherOwner:
        debugLog.append("socket belongs to another user; nothing sent");
        return;
    }

    ::alarm(stdinAlarmSeconds);
    const std::string input = recvAll(STDIN_FILENO);
    ::alarm(0);
    debugLog.append([&] { return BridgeDebugLog::stdinShapeLine(input.size()); });

    if (input.empty())
        return;
    auto parsed = parseJSON(input);
    if (!parsed || !parsed->is_object())
        return;
    JSONValue payload = std::move(*parsed);
    repairPayloadKeys(payload, commandLine.sourceTag, commandLine.eventTag);

    const std::int32_t immediateParentPID = ::getppid();
    const Ancestry ancestry = buildAncestry(immediateParentPID, ancestryDepth);
    const Origin origin = findOrigin(payload, commandLine, immediateParentPID, ancestry);

    if (!payload.contains("session_id") && commandLine.sourceTag && trimmedNonEmpty(*commandLine.sourceTag)) {
        const std::string fallback = *commandLine.sourceTag + "-ppid-" + std::to_string(origin.sessionPID);
        payload["session_id"] = fallback;
        debugLog.append([&] {
            return "session_id missing, generated fallback id: " + BridgeDebugLog::identifier(fallback, 64);
        });
    }
    const auto sessionId = payload.find("session_id");
    if (sessionId == payload.end() || !sessionId->is_string() ||
        sessionId->get_ref<const std::string&>().empty()) {
        debugLog.append("no session_id, dropping");
        return;
    }
    const std::string sessionIdText = sessionId->get<std::string>();

    const auto eventField = payload.find("hook_event_name");
    const std::string eventName = eventField != payload.end() && eventField->is_string()
                                      ? eventField->get<std::string>()
                                      : std::string();
    const std::string normalizedEventName = EventNormalizer::normalize(eventName);

    const EventClassification classification =
        classifyEvent(origin.effectiveSource, normalizedEventName, payload);
    if (normalizedEventName == "ElicitationResult")
        payload.erase("content");

    debugLog.append([&] {
        return BridgeDebugLog::eventShapeLine(eventName, normalizedEventName, sessionIdText, input.size(),
                                              classification.isPermission, classification.isQuestion);
    });

    ::alarm(classification.isBlocking() ? blockingAlarmSeconds : plainAlarmSeconds);

    if (!origin.codexHookDaemonHosted)
        addTerminalKeys(payload, environment, realTerminalProbes(origin.trackedPID, ancestry));
    if (!origin.effectiveSource || origin.effectiveSource == "claude")
        payload["_claude_config_dir"] = environmentValue(environment, "CLAUDE_CONFIG_DIR").value_or("");
    if (!payload.contains("cwd"))
        payload["cwd"] = currentDirectory();

    const std::string request = compactJSON(payload);
    // The Gemini family's permission requests wait a quarter second before connecting.
    if (classification.isGeminiBasedSource && classification.isPermission)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));

    exchange(debugLog, socketPath, request, classification);
}

} // namespace

int runBridge(int argc, char** argv) {
    installSignalHandlers();
    const BridgeDebugLog debugLog(BridgeDebugLog::isEnabledInProcessEnvironment());
    const EnvironmentVariables environment = processEnvironment();
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const BridgeCommandLine commandLine = BridgeCommandLine::parse(arguments);
    if (commandLine.statusLine)
        return 0; // the status line is not served yet: a quiet success keeps the agent's line intact
    runHookMode(debugLog, environment, commandLine);
    return 0;
}

} // namespace vidav
