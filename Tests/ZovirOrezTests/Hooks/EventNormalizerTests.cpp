#include "ZovirOrez/Hooks/EventNormalizer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vidav {
namespace {

const std::vector<std::pair<std::string, std::string>> kRows = {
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

TEST(EventNormalizerTests, MapsEveryAgentNameOntoItsCanonicalName) {
    ASSERT_EQ(kRows.size(), 44u);
    for (const auto& [agentName, canonical] : kRows) {
        EXPECT_EQ(EventNormalizer::normalize(agentName), canonical) << agentName;
        // Normalising the result again changes nothing.
        EXPECT_EQ(EventNormalizer::normalize(EventNormalizer::normalize(agentName)), canonical) << agentName;
    }
}

TEST(EventNormalizerTests, CanonicalAndPassThroughNamesComeBackUnchanged) {
    for (std::string_view name : EventNormalizer::canonicalNames)
        EXPECT_EQ(EventNormalizer::normalize(name), name);
    for (std::string name :
         {"PermissionDenied", "StopFailure", "Elicitation", "ElicitationResult", "afterSomething", "", "STOP",
          "Stop ", " stop", "Stop\n", "PRE_TOOL_USE", "Sessionstart"})
        EXPECT_EQ(EventNormalizer::normalize(name), name) << '"' << name << '"';
}

} // namespace
} // namespace vidav
