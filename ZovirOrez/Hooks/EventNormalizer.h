// Maps every agent's own hook event names onto the one set of names the rest of the system speaks.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vidav::EventNormalizer {

/// The canonical event names. "PermissionDenied", "StopFailure", "Elicitation" and "ElicitationResult" are
/// not among them: the rules read those as the agents send them, and they pass through `normalize` unchanged.
inline constexpr std::array<std::string_view, 15> canonicalNames{
    "SessionStart",      "UserPromptSubmit", "PreToolUse", "PostToolUse",       "PostToolUseFailure",
    "PermissionRequest", "Notification",     "Stop",       "SubagentStart",     "SubagentStop",
    "PreCompact",        "PostCompact",      "SessionEnd", "TaskRoundComplete", "AfterAgentResponse"};

/// The canonical name for a known agent event name; any other name comes back unchanged. The comparison is
/// exact (case-sensitive, no trimming: callers pass the already trimmed `HookEvent::eventName`) and does not
/// depend on the agent, so normalising a normalised name gives the same name.
std::string normalize(std::string_view name);

} // namespace vidav::EventNormalizer
