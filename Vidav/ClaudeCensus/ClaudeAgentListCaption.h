// The one-line hint a card shows when Claude's agent list says its agent waits, but no hook has delivered a
// question or permission the panel could show: the user must answer in Claude Code itself.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <string_view>

namespace vidav::ClaudeAgentListCaption {

/// The localisation key of the hint ("Check Claude Code").
inline constexpr std::string_view textKey = "claude_list_wait";
/// The hint wraps to at most this many lines.
inline constexpr int maximumLines = 2;

/// The card needs input, the list says waiting, no prompt is open and no failure is left unacknowledged.
bool shows(const SessionSnapshot& session);

} // namespace vidav::ClaudeAgentListCaption
