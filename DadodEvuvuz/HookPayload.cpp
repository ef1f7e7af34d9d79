#include "DadodEvuvuz/HookPayload.h"

#include "DadodEvuvuz/HookPayloadText.h"

#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/ProductName.h"
#include "ZovirOrez/Support/Text.h"

#include <cstdint>
#include <initializer_list>

namespace vidav {
namespace {

bool has(const HookPayloadText& payload, std::string_view key) {
    return payload.contains(key);
}

/// The first key of `keys` whose value in `object` is non-empty text.
std::optional<std::string> firstNonEmpty(const JSONValue& object,
                                         std::initializer_list<std::string_view> keys) {
    if (!object.is_object())
        return std::nullopt;
    for (const std::string_view key : keys)
        if (const auto found = object.find(key); found != object.end())
            if (auto text = nonEmptyString(*found))
                return text;
    return std::nullopt;
}

/// The same for the payload's own keys.
std::optional<std::string> firstNonEmpty(const HookPayloadText& payload,
                                         std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys)
        if (const JSONValue* found = payload.find(key))
            if (auto text = nonEmptyString(*found))
                return text;
    return std::nullopt;
}

std::optional<std::string> nestedNonEmpty(const HookPayloadText& payload, std::string_view container,
                                          std::initializer_list<std::string_view> keys) {
    const JSONValue* found = payload.find(container);
    if (!found)
        return std::nullopt;
    return firstNonEmpty(*found, keys);
}

void repairCopilot(HookPayloadText& payload) {
    if (const JSONValue* toolName = payload.find("toolName"); toolName && toolName->is_string())
        payload.set("tool_name", toolName->get<std::string>());
    const JSONValue* toolArgs = payload.find("toolArgs");
    if (!toolArgs)
        return;
    // Copilot's command line sends the arguments as an object; older releases sent them as JSON text.
    if (toolArgs->is_object())
        payload.set("tool_input", *toolArgs);
    else if (toolArgs->is_string())
        if (auto parsed = parseJSON(toolArgs->get_ref<const std::string&>()); parsed && parsed->is_object())
            payload.set("tool_input", std::move(*parsed));
}

/// Cline's command line runs each hook script by its event's file name but names the event in the payload by
/// its own words; the editor extension sends the file names themselves, which pass unchanged.
std::string clineEventName(std::string name) {
    static constexpr std::pair<std::string_view, std::string_view> commandLineNames[] = {
        {"agent_start", "TaskStart"},
        {"agent_resume", "TaskResume"},
        {"agent_abort", "TaskCancel"},
        {"agent_end", "TaskComplete"},
        {"agent_error", "TaskError"},
        {"tool_call", "PreToolUse"},
        {"tool_result", "PostToolUse"},
        {"prompt_submit", "UserPromptSubmit"},
        {"session_shutdown", "SessionShutdown"},
    };
    for (const auto& [commandLine, fileName] : commandLineNames)
        if (name == commandLine)
            return std::string(fileName);
    return name;
}

void repairCline(HookPayloadText& payload) {
    if (!has(payload, "hook_event_name"))
        if (auto name = firstNonEmpty(payload, {"hookName"}))
            payload.set("hook_event_name", clineEventName(std::move(*name)));
    if (!has(payload, "session_id"))
        if (auto taskId = firstNonEmpty(payload, {"taskId"}))
            payload.set("session_id", std::move(*taskId));
    // The prompt sits inside the event's own object, where the application's prompt rules do not look. The
    // command line also hands on the reminder it adds to a run of its own as a prompt: no words of the
    // user's.
    if (!has(payload, "prompt"))
        if (auto prompt = nestedNonEmpty(payload, "userPromptSubmit", {"prompt"});
            prompt && !prompt->starts_with("[SYSTEM]"))
            payload.set("prompt", std::move(*prompt));
    if (has(payload, "tool_name"))
        return;
    if (auto name = nestedNonEmpty(payload, "preToolUse", {"toolName"})) {
        payload.set("tool_name", std::move(*name));
        if (!has(payload, "tool_input"))
            if (const JSONValue* parameters = jsonMember(*payload.find("preToolUse"), "parameters");
                parameters && parameters->is_object())
                payload.set("tool_input", *parameters);
    } else if (auto postName = nestedNonEmpty(payload, "postToolUse", {"toolName"})) {
        payload.set("tool_name", std::move(*postName));
    }
}

std::optional<std::string> environmentValue(const EnvironmentVariables& environment, const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

constexpr std::string_view allowDecision = R"({"decision":"allow"})";

/// Gemini shows a deny's reason in its terminal ("Tool execution blocked: …") and hands it to the model as
/// the tool's error; without one it says "No reason provided", which leaves both guessing who refused.
std::string denyDecision() {
    return R"({"decision":"deny","reason":"Denied in )" + std::string(productName) + R"(."})";
}

} // namespace

std::optional<std::string> nonEmptyString(const JSONValue& value) {
    if (!value.is_string())
        return std::nullopt;
    return trimmedNonEmpty(value.get_ref<const std::string&>());
}

void repairPayloadKeys(HookPayloadText& payload, const std::optional<std::string>& sourceTag,
                       const std::optional<std::string>& eventTag) {
    if (!has(payload, "hook_event_name")) {
        if (auto name = firstNonEmpty(payload, {"hookEventName", "eventName", "event"}))
            payload.set("hook_event_name", std::move(*name));
        else if (eventTag)
            payload.set("hook_event_name", *eventTag);
    }
    if (!has(payload, "session_id")) {
        std::optional<std::string> id = firstNonEmpty(payload, {"sessionId"});
        if (!id)
            id = nestedNonEmpty(payload, "payload", {"session_id", "sessionId"});
        if (!id)
            id = nestedNonEmpty(payload, "data", {"session_id", "sessionId"});
        if (!id)
            id = firstNonEmpty(payload, {"conversationId"});
        if (id)
            payload.set("session_id", std::move(*id));
    }
    if (!has(payload, "transcript_path"))
        if (auto path = firstNonEmpty(payload, {"transcriptPath"}))
            payload.set("transcript_path", std::move(*path));

    if (sourceTag == "copilot")
        repairCopilot(payload);
    else if (sourceTag == "cline")
        repairCline(payload);
}

EventClassification classifyEvent(const std::optional<std::string>& effectiveSource,
                                  std::string_view normalizedEventName, const HookPayloadText& payload) {
    EventClassification result;
    result.isGeminiBasedSource = effectiveSource == "google-antigravity" || effectiveSource == "gemini";
    result.isPermission = normalizedEventName == "PermissionRequest" ||
                          (result.isGeminiBasedSource && normalizedEventName == "PreToolUse");
    const JSONValue* question = payload.find("question");
    result.isQuestion = normalizedEventName == "Notification" && question && question->is_string();
    return result;
}

void addTerminalKeys(HookPayloadText& payload, const EnvironmentVariables& environment,
                     const TerminalProbes& probes) {
    auto copy = [&](const char* variable, const char* key) {
        if (auto value = environmentValue(environment, variable))
            payload.set(key, std::move(*value));
    };
    copy("TERM_PROGRAM", "_term_app");
    copy("__CFBundleIdentifier", "_term_bundle");
    if (auto session = environmentValue(environment, "ITERM_SESSION_ID")) {
        const auto colon = session->find(':');
        payload.set("_iterm_session", colon == std::string::npos ? *session : session->substr(colon + 1));
    }
    copy("KITTY_WINDOW_ID", "_kitty_window");

    if (auto tmux = environmentValue(environment, "TMUX")) {
        payload.set("_tmux", std::move(*tmux));
        if (auto pane = environmentValue(environment, "TMUX_PANE")) {
            payload.set("_tmux_pane", *pane);
            if (probes.tmuxClientTTY)
                if (auto clientTTY = probes.tmuxClientTTY(*pane); clientTTY && !clientTTY->empty())
                    payload.set("_tmux_client_tty", std::move(*clientTTY));
        }
    }

    if (probes.terminalDevice)
        if (std::string device = probes.terminalDevice(); !device.empty())
            payload.set("_tty", std::move(device));

    copy("CMUX_SURFACE_ID", "_cmux_surface_id");
    copy("CMUX_WORKSPACE_ID", "_cmux_workspace_id");

    if (auto zellij = environmentValue(environment, "ZELLIJ")) {
        payload.set("_zellij", std::move(*zellij));
        copy("ZELLIJ_PANE_ID", "_zellij_pane_id");
        copy("ZELLIJ_SESSION_NAME", "_zellij_session_name");
    }

    copy("WEZTERM_PANE", "_wezterm_pane");

    copy("SUPERSET_WORKSPACE_ID", "_superset_workspace_id");
    // The terminal id stands in only when the pane id is unset: an empty pane id still wins.
    if (environment.contains("SUPERSET_PANE_ID"))
        copy("SUPERSET_PANE_ID", "_superset_pane_id");
    else
        copy("SUPERSET_TERMINAL_ID", "_superset_pane_id");

    if (const EnvironmentVariables captured = CapturedEnvironment::filter(environment); !captured.empty())
        payload.set("_captured_env", JSONValue(captured));
}

std::string decisionOutput(std::string_view reply, bool isGeminiBasedSource) {
    if (reply.empty() || !isGeminiBasedSource)
        return std::string(reply);
    if (const auto parsed = parseJSON(reply); parsed && parsed->is_object()) {
        const auto specific = parsed->find("hookSpecificOutput");
        if (specific != parsed->end() && specific->is_object()) {
            const auto decision = specific->find("decision");
            if (decision != specific->end() && decision->is_object()) {
                const auto behavior = decision->find("behavior");
                if (behavior != decision->end() && behavior->is_string()) {
                    const auto& text = behavior->get_ref<const std::string&>();
                    return text == "allow" || text == "always" ? std::string(allowDecision) : denyDecision();
                }
            }
        }
    }
    if (isValidUTF8(reply)) {
        if (reply.find(R"("behavior":"allow")") != std::string_view::npos ||
            reply.find(R"("behavior":"always")") != std::string_view::npos)
            return std::string(allowDecision);
        if (reply.find(R"("behavior":"deny")") != std::string_view::npos)
            return denyDecision();
    }
    return std::string(reply);
}

} // namespace vidav
