// Folds one hook event into the cards: the payload's facts, the engine's status, the activity line, the tool
// history, the turn's prompt and reply, and a fresh card on a session start.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/SideEffect.h"

#include <string_view>
#include <vector>

namespace vidav {

struct HookEvent;
class StatusEngine;

namespace EventReducer {

/// The tool line while a subagent runs.
inline constexpr std::string_view agentToolLine = "Agent";
/// The description line while the agent compacts its context.
inline constexpr std::string_view compactingDescription = "Compacting context\u2026";
/// The reply line of a turn that ended without a reply text after the user's line.
inline constexpr std::string_view replyPlaceholder = "[\u56DE\u590D\u5B8C\u6210]";

/// Mints the event's card when it is new, copies the payload's facts into it, feeds the event to the engine
/// once and applies the rules of its canonical name. Returns the side effects for the host to carry out in
/// order: the engine's, then the handler's, then the common tail's (last activity, monitoring, the sound and
/// the active session). Performs none of them.
std::vector<SideEffect> reduceEvent(SessionMap& sessions, const HookEvent& event, int maxHistory,
                                    const StatusEngine& engine);

} // namespace EventReducer

} // namespace vidav
