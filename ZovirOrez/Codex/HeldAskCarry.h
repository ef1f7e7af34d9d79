// Re-addressing an ask held on a helper's card to its parent's card, before the helper's card goes.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"

#include <optional>
#include <string>

namespace vidav::HeldAskCarry {

/// The Codex sub-agent payload moved onto the parent card: "session_id" the parent; "agent_id" and
/// "agent_type" kept when not blank, else the child's id and `agentType` (else "default").
JSONValue codexMergedPayload(JSONValue raw, const std::string& parentSessionId,
                             const std::string& childSessionId, const std::optional<std::string>& agentType);

/// The Cursor sub-agent payload moved onto the parent card, as the Cursor router folds a live one
/// (CursorSubsessionRouter::applyMerge).
JSONValue cursorMergedPayload(JSONValue raw, const std::string& parentSessionId,
                              const std::string& childSessionId);

/// The held ask's event rebuilt for the parent card: by the Cursor or the Codex rules as its "_source" says,
/// marked hidden when sub-sessions are hidden, without "sessionId" (so "session_id" decides). Absent for a
/// remote host's ask, which answers through that host, and for a payload that is no object.
std::optional<HookEvent> carried(const HookEvent& event, const std::string& parentSessionId,
                                 const std::string& childSessionId, bool hideMode);

} // namespace vidav::HeldAskCarry
