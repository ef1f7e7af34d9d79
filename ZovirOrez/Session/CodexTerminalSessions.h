// What a local terminal Codex hook means for its card: its process is the terminal's, not "_ppid"'s, and a
// managed daemon that hosts it leaves the card no terminal to jump to.
#pragma once

#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vidav {

struct HookEvent;

namespace CodexTerminalRule {

/// For a local terminal Codex hook on a known session: marks the card a terminal hook, forgets its agent
/// process and returns true. Otherwise changes nothing and returns false.
bool noteHook(const HookEvent& event, SessionMap& sessions, const std::string& sessionId);

/// For a local terminal Codex hook on a known session: stores the daemon flag the bridge read, and when a
/// managed daemon hosts the session, forgets the terminal identity just written and returns true.
bool noteDaemonReading(const HookEvent& event, SessionMap& sessions, const std::string& sessionId);

/// A local terminal Codex hook the bridge sent without a daemon reading, whose "_ppid" (at least 1) the
/// test finds to be a managed daemon, comes back with "_codex_hook_daemon" true. Every other event, or one
/// that cannot be rebuilt, comes back as it is (moved, not copied): a false reading is never added here.
HookEvent withHostDaemonReading(HookEvent event,
                                const std::function<bool(std::int32_t)>& trackedHostIsDaemon);

} // namespace CodexTerminalRule

} // namespace vidav
