// The hook events every rule of the system speaks of, whatever the agent called them.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>

namespace vidav {

/// The canonical events, then the four events the rules read under the names the agents send
/// ("PermissionDenied", "StopFailure", "Elicitation", "ElicitationResult"): no agent spells those another
/// way, so the normaliser passes them through unchanged. Named by the table below.
enum class CanonicalEvent {
    sessionStart,
    userPromptSubmit,
    preToolUse,
    postToolUse,
    postToolUseFailure,
    permissionRequest,
    notification,
    stop,
    subagentStart,
    subagentStop,
    preCompact,
    postCompact,
    sessionEnd,
    taskRoundComplete,
    afterAgentResponse,
    permissionDenied,
    stopFailure,
    elicitation,
    elicitationResult,
};

constexpr std::array<EnumName<CanonicalEvent>, 19> enumNames(CanonicalEvent) {
    return {{
        {CanonicalEvent::sessionStart, "SessionStart"},
        {CanonicalEvent::userPromptSubmit, "UserPromptSubmit"},
        {CanonicalEvent::preToolUse, "PreToolUse"},
        {CanonicalEvent::postToolUse, "PostToolUse"},
        {CanonicalEvent::postToolUseFailure, "PostToolUseFailure"},
        {CanonicalEvent::permissionRequest, "PermissionRequest"},
        {CanonicalEvent::notification, "Notification"},
        {CanonicalEvent::stop, "Stop"},
        {CanonicalEvent::subagentStart, "SubagentStart"},
        {CanonicalEvent::subagentStop, "SubagentStop"},
        {CanonicalEvent::preCompact, "PreCompact"},
        {CanonicalEvent::postCompact, "PostCompact"},
        {CanonicalEvent::sessionEnd, "SessionEnd"},
        {CanonicalEvent::taskRoundComplete, "TaskRoundComplete"},
        {CanonicalEvent::afterAgentResponse, "AfterAgentResponse"},
        {CanonicalEvent::permissionDenied, "PermissionDenied"},
        {CanonicalEvent::stopFailure, "StopFailure"},
        {CanonicalEvent::elicitation, "Elicitation"},
        {CanonicalEvent::elicitationResult, "ElicitationResult"},
    }};
}

} // namespace vidav
