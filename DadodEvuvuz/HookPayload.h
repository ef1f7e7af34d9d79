// The changes the bridge makes to an agent's hook payload before sending it, and what it prints back.
#pragma once

#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

class HookPayloadText;

/// A JSON value as text trimmed of white space and newlines, or nothing when it is not text or nothing is
/// left. Callers store the trimmed text.
[[nodiscard]] std::optional<std::string> nonEmptyString(const JSONValue& value);

/// Fills "hook_event_name", "session_id" and "transcript_path" from the other spellings agents use, then the
/// per-agent repairs for `sourceTag` "copilot" and "cline". A key is filled only while it is absent (a key
/// holding null is present), except Copilot's "tool_name" and "tool_input", which replace.
void repairPayloadKeys(HookPayloadText& payload, const std::optional<std::string>& sourceTag,
                       const std::optional<std::string>& eventTag);

/// How the bridge treats one event.
struct EventClassification {
    bool isGeminiBasedSource = false; ///< "gemini" or "google-antigravity": decisions are translated
    bool isPermission = false;
    bool isQuestion = false;

    bool isBlocking() const { return isPermission || isQuestion; }
    bool operator==(const EventClassification&) const = default;
};

/// A permission request (or, for the Gemini family, a "PreToolUse"), or a "Notification" carrying a textual
/// "question": these wait for the user's decision.
EventClassification classifyEvent(const std::optional<std::string>& effectiveSource,
                                  std::string_view normalizedEventName, const HookPayloadText& payload);

/// The facts about the calling terminal that need more than the environment.
struct TerminalProbes {
    /// The terminal device of the tmux client showing a pane, when tmux answers.
    std::function<std::optional<std::string>(const std::string& pane)> tmuxClientTTY;
    /// The agent's terminal device, or empty text.
    std::function<std::string()> terminalDevice;
};

/// Writes the terminal and multiplexer keys ("_term_app" … "_captured_env") from `environment` and `probes`.
void addTerminalKeys(HookPayloadText& payload, const EnvironmentVariables& environment,
                     const TerminalProbes& probes);

/// What a blocking event prints for the application's reply: nothing for an empty reply; the reply itself,
/// except for the Gemini family, whose agents expect {"decision":"allow"} or {"decision":"deny"} with the
/// deny's "reason".
std::string decisionOutput(std::string_view reply, bool isGeminiBasedSource);

} // namespace vidav
