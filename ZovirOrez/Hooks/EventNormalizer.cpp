#include "ZovirOrez/Hooks/EventNormalizer.h"

#include <utility>

namespace vidav::EventNormalizer {
namespace {

// Agent name → canonical event. Rows are disjoint and no canonical name appears on the left, which is what
// makes `normalize` idempotent.
constexpr std::pair<std::string_view, CanonicalEvent> kMapping[] = {
    {"beforeSubmitPrompt", CanonicalEvent::userPromptSubmit},
    {"userPromptSubmitted", CanonicalEvent::userPromptSubmit},
    {"userPromptSubmit", CanonicalEvent::userPromptSubmit},
    {"user_prompt_submit", CanonicalEvent::userPromptSubmit},
    {"pre_llm_call", CanonicalEvent::userPromptSubmit},
    {"TaskResume", CanonicalEvent::userPromptSubmit},
    // Gemini fires BeforeAgent when the user's prompt is submitted and AfterAgent once the turn's final
    // answer is written; its subagents run on a chat of their own that fires neither.
    {"BeforeAgent", CanonicalEvent::userPromptSubmit},
    {"beforeShellExecution", CanonicalEvent::preToolUse},
    {"beforeReadFile", CanonicalEvent::preToolUse},
    {"beforeMCPExecution", CanonicalEvent::preToolUse},
    {"preToolUse", CanonicalEvent::preToolUse},
    {"pre_tool_use", CanonicalEvent::preToolUse},
    {"pre_tool_call", CanonicalEvent::preToolUse},
    {"afterShellExecution", CanonicalEvent::postToolUse},
    {"afterFileEdit", CanonicalEvent::postToolUse},
    {"afterMCPExecution", CanonicalEvent::postToolUse},
    {"AfterTool", CanonicalEvent::postToolUse},
    {"postToolUse", CanonicalEvent::postToolUse},
    {"post_tool_use", CanonicalEvent::postToolUse},
    {"post_tool_call", CanonicalEvent::postToolUse},
    {"post_tool_use_failure", CanonicalEvent::postToolUseFailure},
    {"BeforeTool", CanonicalEvent::permissionRequest},
    {"permission_request", CanonicalEvent::permissionRequest},
    {"afterAgentThought", CanonicalEvent::notification},
    {"errorOccurred", CanonicalEvent::notification},
    {"notification", CanonicalEvent::notification},
    {"afterAgentResponse", CanonicalEvent::afterAgentResponse},
    {"stop", CanonicalEvent::stop},
    {"agentStop", CanonicalEvent::stop},
    {"AfterAgent", CanonicalEvent::stop},
    {"subagent_start", CanonicalEvent::subagentStart},
    {"subagent_stop", CanonicalEvent::subagentStop},
    {"sessionStart", CanonicalEvent::sessionStart},
    {"agentSpawn", CanonicalEvent::sessionStart},
    {"session_start", CanonicalEvent::sessionStart},
    {"on_session_start", CanonicalEvent::sessionStart},
    {"TaskStart", CanonicalEvent::sessionStart},
    {"sessionEnd", CanonicalEvent::sessionEnd},
    {"session_end", CanonicalEvent::sessionEnd},
    {"on_session_end", CanonicalEvent::sessionEnd},
    {"on_session_reset", CanonicalEvent::sessionEnd},
    {"pre_compact", CanonicalEvent::preCompact},
    {"post_compact", CanonicalEvent::postCompact},
    {"TaskComplete", CanonicalEvent::taskRoundComplete},
    {"TaskCancel", CanonicalEvent::taskRoundComplete},
};

/// The canonical name of a mapped agent name, else `name` itself.
std::string_view normalizedView(std::string_view name) {
    for (const auto& [agentName, event] : kMapping)
        if (agentName == name)
            return rawValue(event);
    return name;
}

} // namespace

std::string normalize(std::string_view name) {
    return std::string(normalizedView(name));
}

std::optional<CanonicalEvent> canonicalEvent(std::string_view name) {
    return enumFromRaw<CanonicalEvent>(normalizedView(name));
}

} // namespace vidav::EventNormalizer
