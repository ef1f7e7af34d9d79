#include "ZovirOrez/Hooks/EventNormalizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>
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
    {"agentStop", "Stop"},
    {"BeforeAgent", "UserPromptSubmit"},
    {"subagent_start", "SubagentStart"},
    {"AfterAgent", "Stop"},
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
    ASSERT_EQ(kRows.size(), 45u);
    for (const auto& [agentName, canonical] : kRows) {
        EXPECT_EQ(EventNormalizer::normalize(agentName), canonical) << agentName;
        // Normalising the result again changes nothing.
        EXPECT_EQ(EventNormalizer::normalize(EventNormalizer::normalize(agentName)), canonical) << agentName;
    }
}

TEST(EventNormalizerTests, CanonicalAndPassThroughNamesComeBackUnchanged) {
    for (const auto& [event, name] : enumNames(CanonicalEvent{}))
        EXPECT_EQ(EventNormalizer::normalize(name), name);
    for (std::string name :
         {"PermissionDenied", "StopFailure", "Elicitation", "ElicitationResult", "afterSomething", "", "STOP",
          "Stop ", " stop", "Stop\n", "PRE_TOOL_USE", "Sessionstart"})
        EXPECT_EQ(EventNormalizer::normalize(name), name) << '"' << name << '"';
}

TEST(EventNormalizerTests, CanonicalEventOfAnAgentNameIsTheEventOfItsNormalisedName) {
    for (const auto& [agentName, canonical] : kRows) {
        const auto event = EventNormalizer::canonicalEvent(agentName);
        ASSERT_TRUE(event) << agentName;
        EXPECT_EQ(rawValue(*event), canonical) << agentName;
    }
    // Every event, under its own name, is itself: the fifteen canonical names and the four passed through.
    for (const auto& [event, name] : enumNames(CanonicalEvent{}))
        EXPECT_EQ(EventNormalizer::canonicalEvent(name), event) << name;

    const std::vector<std::pair<std::string, std::optional<CanonicalEvent>>> cases = {
        {"BeforeTool", CanonicalEvent::permissionRequest},
        {"AfterTool", CanonicalEvent::postToolUse},
        {"TaskCancel", CanonicalEvent::taskRoundComplete},
        {"StopFailure", CanonicalEvent::stopFailure},
        {"ElicitationResult", CanonicalEvent::elicitationResult},
        {"afterSomething", std::nullopt},
        {"", std::nullopt},
        {"STOP", std::nullopt},
        {"Stop ", std::nullopt},
        {"stopFailure", std::nullopt},
        {"permission_denied", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(EventNormalizer::canonicalEvent(name), expected) << '"' << name << '"';
}

TEST(EventNormalizerTests, EveryEventHasOneDistinctName) {
    std::set<std::string_view> names;
    for (const auto& [event, name] : enumNames(CanonicalEvent{})) {
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(rawValue(event), name);
        EXPECT_EQ(enumFromRaw<CanonicalEvent>(name), event);
    }
    EXPECT_EQ(names.size(), 19u);
    for (int value = 0; value <= static_cast<int>(CanonicalEvent::elicitationResult); ++value)
        EXPECT_FALSE(rawValue(static_cast<CanonicalEvent>(value)).empty()) << value;
}

} // namespace
} // namespace vidav
