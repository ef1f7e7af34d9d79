#include "ZovirOrez/Status/HookMetadata.h"

#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/CodexTerminalSessions.h"
#include "ZovirOrez/Session/ProjectFolders.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <cstdint>
#include <limits>

namespace vidav::HookMetadata {
namespace {

/// The string under `key`, of any length; nothing for another type.
std::optional<std::string> text(const JSONValue& payload, std::string_view key) {
    const JSONValue* value = jsonMember(payload, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::string> nonEmptyText(const JSONValue& payload, std::string_view key) {
    auto value = text(payload, key);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

/// The string members of an object under `key`; nothing when the key holds no object.
std::optional<std::map<std::string, std::string>> stringObject(const JSONValue& payload,
                                                               std::string_view key) {
    const JSONValue* value = jsonMember(payload, key);
    if (value == nullptr || !value->is_object())
        return std::nullopt;
    std::map<std::string, std::string> result;
    for (const auto& [name, entry] : value->items())
        if (entry.is_string())
            result.emplace(name, entry.get<std::string>());
    return result;
}

void overwriteNonEmpty(std::optional<std::string>& field, const JSONValue& payload, std::string_view key) {
    if (auto value = nonEmptyText(payload, key))
        field = std::move(*value);
}

void overwriteAny(std::optional<std::string>& field, const JSONValue& payload, std::string_view key) {
    if (auto value = text(payload, key))
        field = std::move(*value);
}

std::optional<std::string> firstWorkspaceRoot(const JSONValue& payload) {
    const JSONValue* roots = jsonMember(payload, "workspace_roots");
    if (roots == nullptr || !roots->is_array() || roots->empty() || !roots->front().is_string())
        return std::nullopt;
    auto first = roots->front().get<std::string>();
    if (first.empty())
        return std::nullopt;
    return first;
}

bool isCursorTranscript(const std::optional<std::string>& transcriptPath) {
    return transcriptPath && transcriptPath->find("/.cursor/projects/") != std::string::npos;
}

void applyWorkingDirectory(SessionSnapshot& session, const JSONValue& payload) {
    const auto hookCwd = nonEmptyText(payload, "cwd");
    if (hookCwd && !ProjectFolders::isUnhelpfulHookCwd(*hookCwd))
        session.cwd = *hookCwd;
    if (session.cwd && !ProjectFolders::isUnhelpfulHookCwd(*session.cwd))
        return;
    if (auto root = firstWorkspaceRoot(payload)) {
        session.cwd = std::move(*root);
        return;
    }
    if (const auto transcript = text(payload, "transcript_path"); isCursorTranscript(transcript)) {
        if (auto folder = cursorProjectFolder(*transcript))
            session.cwd = std::move(*folder);
        return;
    }
    // The home folder or an agent's own configuration folder names no project, but it beats no folder.
    if (!session.cwd && hookCwd)
        session.cwd = *hookCwd;
}

void applyProcessId(SessionSnapshot& session, const JSONValue& payload) {
    const auto pid = processId(jsonMember(payload, "_ppid"));
    if (!pid || session.cliPid == pid)
        return;
    session.cliPid = pid;
    session.cliStartTime.reset();
}

} // namespace

std::optional<std::int32_t> processId(const JSONValue* value) {
    if (value == nullptr || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number < 1 || number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    const auto number = value->get<std::int64_t>();
    if (number < 1 || number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

void extractMetadata(SessionMap& sessions, const std::string& sessionId, const HookEvent& event) {
    const auto found = sessions.find(sessionId);
    if (found == sessions.end())
        return;
    const JSONValue& payload = event.rawJSON;
    {
        SessionSnapshot& session = found->second;
        applyWorkingDirectory(session, payload);
        overwriteNonEmpty(session.model, payload, "model");
        overwriteAny(session.permissionMode, payload, "permission_mode");
        // A remote host's transcript is a file over there: nothing here follows or reads it.
        if (!event.fromRemoteHost())
            overwriteNonEmpty(session.transcriptPath, payload, "transcript_path");
        // The bridge says "unknown" when it could not tell the terminal; that is no name to show.
        if (auto termApp = nonEmptyText(payload, "_term_app"); termApp && *termApp != "unknown")
            session.termApp = std::move(*termApp);
        overwriteNonEmpty(session.itermSessionId, payload, "_iterm_session");
        overwriteNonEmpty(session.ttyPath, payload, "_tty");
        overwriteNonEmpty(session.kittyWindowId, payload, "_kitty_window");
        overwriteNonEmpty(session.tmuxPane, payload, "_tmux_pane");
        overwriteNonEmpty(session.tmuxClientTty, payload, "_tmux_client_tty");
        overwriteNonEmpty(session.tmuxEnv, payload, "_tmux");
        if (auto bundle = nonEmptyText(payload, "_term_bundle")) {
            session.termBundleId = std::move(*bundle);
            session.codexAppBundleIsProcessGuess = false;
        }
        if (const auto env = stringObject(payload, "_env"))
            session.fillTerminalFields(*env);
        if (auto captured = capturedEnvironmentPayload(event))
            session.capturedEnvironment = std::move(*captured);
        overwriteAny(session.claudeStore, payload, "_claude_config_dir");
        if (!session.codexTerminalHook && !CodexTerminalRule::isLocalCodexTerminalHook(payload))
            applyProcessId(session, payload);
        if (auto source = SessionSnapshot::normalizedSupportedSource(text(payload, "_source")))
            session.source = std::move(*source);
    }
    CodexTerminalRule::noteHook(event, sessions, sessionId);
    applyEntrypoint(sessions, sessionId, event);
    SessionSnapshot& session = found->second;
    overwriteNonEmpty(session.cmuxSurfaceId, payload, "_cmux_surface_id");
    overwriteNonEmpty(session.cmuxWorkspaceId, payload, "_cmux_workspace_id");
    overwriteNonEmpty(session.zellijPaneId, payload, "_zellij_pane_id");
    overwriteNonEmpty(session.zellijSessionName, payload, "_zellij_session_name");
    overwriteNonEmpty(session.weztermPaneId, payload, "_wezterm_pane");
    overwriteNonEmpty(session.supersetWorkspaceId, payload, "_superset_workspace_id");
    overwriteNonEmpty(session.supersetPaneId, payload, "_superset_pane_id");
    overwriteNonEmpty(session.remoteHostId, payload, "_remote_host_id");
    overwriteNonEmpty(session.remoteHostName, payload, "_remote_host_name");
    // A remote card is keyed by the composed remote id; this keeps the agent's own.
    if (session.isRemote())
        overwriteNonEmpty(session.providerSessionId, payload, "session_id");
    if (auto title = text(payload, "session_title"); title && trimmedNonEmpty(*title))
        session.sessionTitle = std::move(*title);
    CodexTerminalRule::noteDaemonReading(event, sessions, sessionId);
}

void fillMissingParentMetadataFromSubagentEvent(SessionMap& sessions, const std::string& sessionId,
                                                const HookEvent& event) {
    const auto found = sessions.find(sessionId);
    if (found == sessions.end())
        return;
    const JSONValue& payload = event.rawJSON;
    SessionSnapshot& session = found->second;
    if (!StatusDriverRouting::isFoldedChild(event)) {
        if (session.source == "claude") {
            auto source = SessionSnapshot::normalizedSupportedSource(text(payload, "_source"));
            if (!source)
                source = SessionSnapshot::normalizedSupportedSource(text(payload, "source"));
            if (source && *source != "claude")
                session.source = std::move(*source);
        }
        if (!session.cwd || ProjectFolders::isUnhelpfulHookCwd(*session.cwd)) {
            const auto hookCwd = nonEmptyText(payload, "cwd");
            if (hookCwd && !ProjectFolders::isUnhelpfulHookCwd(*hookCwd))
                session.cwd = *hookCwd;
            else if (auto root = firstWorkspaceRoot(payload))
                session.cwd = std::move(*root);
            else if (const auto transcript = text(payload, "transcript_path");
                     isCursorTranscript(transcript)) {
                if (auto folder = cursorProjectFolder(*transcript))
                    session.cwd = std::move(*folder);
            }
        }
    }
    if (!session.transcriptPath && !event.fromRemoteHost())
        session.transcriptPath = nonEmptyText(payload, "transcript_path");
    if (StatusDriverRouting::isFoldedChild(event))
        return;
    if (CodexTerminalRule::noteHook(event, sessions, sessionId) || session.codexTerminalHook)
        return;
    if (!session.cliPid)
        session.cliPid = processId(jsonMember(payload, "_ppid"));
}

void applyEntrypoint(SessionMap& sessions, const std::string& sessionId, const HookEvent& event) {
    const auto found = sessions.find(sessionId);
    if (found == sessions.end())
        return;
    const auto source = SessionSnapshot::normalizedSupportedSource(text(event.rawJSON, "_source"))
                            .value_or(found->second.source);
    if (source != "claude")
        return;
    const auto captured = capturedEnvironmentPayload(event);
    if (!captured)
        return;
    const auto entry = captured->find("CLAUDE_CODE_ENTRYPOINT");
    if (entry == captured->end())
        return;
    if (auto value = trimmedNonEmpty(entry->second))
        found->second.entrypoint = std::move(*value);
}

void applyEnvMetadata(SessionMap& sessions, const std::string& sessionId,
                      const std::map<std::string, std::string>& env) {
    if (const auto found = sessions.find(sessionId); found != sessions.end())
        found->second.fillTerminalFields(env);
}

std::optional<std::map<std::string, std::string>> capturedEnvironmentPayload(const HookEvent& event) {
    auto environment = stringObject(event.rawJSON, "_captured_env");
    if (!environment)
        environment = stringObject(event.rawJSON, "_env");
    if (!environment)
        return std::nullopt;
    auto filtered = CapturedEnvironment::filter(*environment);
    if (filtered.empty())
        return std::nullopt;
    return filtered;
}

std::optional<std::string> stringFromHookJSONValue(const JSONValue* value) {
    if (value == nullptr)
        return std::nullopt;
    if (value->is_string()) {
        const auto& string = value->get_ref<const std::string&>();
        return trimmedNonEmpty(string) ? std::optional<std::string>(string) : std::nullopt;
    }
    if (!value->is_array())
        return std::nullopt;
    std::string joined;
    for (const JSONValue& block : *value) {
        if (!block.is_object())
            continue;
        if (const auto type = text(block, "type"); type && *type != "text")
            continue;
        if (const auto blockText = text(block, "text"); blockText && trimmedNonEmpty(*blockText))
            joined += *blockText;
    }
    return joined.empty() ? std::nullopt : std::optional<std::string>(std::move(joined));
}

std::optional<std::string> firstStringFromDict(const JSONValue& object,
                                               const std::vector<std::string>& keys) {
    for (const auto& key : keys)
        if (auto value = stringFromHookJSONValue(jsonMember(object, key)))
            return value;
    return std::nullopt;
}

std::optional<std::string> firstStringFromEvent(const HookEvent& event, const std::vector<std::string>& keys,
                                                bool includeNested) {
    if (auto value = firstStringFromDict(event.rawJSON, keys))
        return value;
    if (!includeNested)
        return std::nullopt;
    for (const std::string_view container : {"payload", "data"}) {
        const JSONValue* nested = jsonMember(event.rawJSON, container);
        if (nested == nullptr || !nested->is_object())
            continue;
        if (auto value = firstStringFromDict(*nested, keys))
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> cursorProjectFolder(std::string_view transcriptPath) {
    const std::vector<std::string_view> pieces = nonEmptyPieces(transcriptPath, '/');
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (pieces[index] != "projects")
            continue;
        if (index + 1 >= pieces.size())
            return std::nullopt;
        std::string folder;
        for (std::size_t piece = 0; piece <= index + 1; ++piece)
            folder.append("/").append(pieces[piece]);
        return folder;
    }
    return std::nullopt;
}

} // namespace vidav::HookMetadata
