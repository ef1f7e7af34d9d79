#include "ZovirOrez/Hooks/EventNormalizer.h"

#include <utility>

namespace vidav::EventNormalizer {
namespace {

// Agent name → canonical name. Rows are disjoint and no canonical name appears on the left, which is what
// makes `normalize` idempotent.
constexpr std::pair<std::string_view, std::string_view> kMapping[] = {
    {"beforeSubmitPrompt", "UserPromptSubmit"},
    {"userPromptSubmitted", "UserPromptSubmit"},
    {"userPromptSubmit", "UserPromptSubmit"},
    {"user_prompt_submit", "UserPromptSubmit"},
    {"pre_llm_call", "UserPromptSubmit"},
    {"TaskResume", "UserPromptSubmit"},
    {"beforeShellExecution", "PreToolUse"},
    {"beforeReadFile", "PreToolUse"},
    {"beforeMCPExecution", "PreToolUse"},
    {"preToolUse", "PreToolUse"},
    {"pre_tool_use", "PreToolUse"},
    {"pre_tool_call", "PreToolUse"},
    {"afterShellExecution", "PostToolUse"},
    {"afterFileEdit", "PostToolUse"},
    {"afterMCPExecution", "PostToolUse"},
    {"AfterTool", "PostToolUse"},
    {"postToolUse", "PostToolUse"},
    {"post_tool_use", "PostToolUse"},
    {"post_tool_call", "PostToolUse"},
    {"post_tool_use_failure", "PostToolUseFailure"},
    {"BeforeTool", "PermissionRequest"},
    {"permission_request", "PermissionRequest"},
    {"afterAgentThought", "Notification"},
    {"errorOccurred", "Notification"},
    {"notification", "Notification"},
    {"afterAgentResponse", "AfterAgentResponse"},
    {"stop", "Stop"},
    {"BeforeAgent", "SubagentStart"},
    {"subagent_start", "SubagentStart"},
    {"AfterAgent", "SubagentStop"},
    {"subagent_stop", "SubagentStop"},
    {"sessionStart", "SessionStart"},
    {"agentSpawn", "SessionStart"},
    {"session_start", "SessionStart"},
    {"on_session_start", "SessionStart"},
    {"TaskStart", "SessionStart"},
    {"sessionEnd", "SessionEnd"},
    {"session_end", "SessionEnd"},
    {"on_session_end", "SessionEnd"},
    {"on_session_reset", "SessionEnd"},
    {"pre_compact", "PreCompact"},
    {"post_compact", "PostCompact"},
    {"TaskComplete", "TaskRoundComplete"},
    {"TaskCancel", "TaskRoundComplete"},
};

} // namespace

std::string normalize(std::string_view name) {
    for (const auto& [agentName, canonical] : kMapping)
        if (agentName == name)
            return std::string(canonical);
    return std::string(name);
}

} // namespace vidav::EventNormalizer
