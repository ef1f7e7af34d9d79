// The pure tests the event door applies before a plain hook event reaches a card, and the look-up of a card
// by an agent's own session id.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct HookEvent;

namespace EventDoorRules {

/// The session id the event lands on: its own, or "default" when it carries none.
std::string sessionId(const HookEvent& event);
/// Claude's agent worktrees: a "cwd" text that contains "/.claude/worktrees/agent-" or
/// "/.git/worktrees/agent-". Their events belong to the agent that spawned them and make no card.
bool isAgentWorktree(const HookEvent& event);
/// The same test of a folder: sessions running there belong to the agent that started them, not the user.
bool isAgentWorktreeFolder(std::string_view cwd);
/// A Codex hook with neither a transcript nor a working directory other than "/": Codex sends these before
/// a session exists.
bool isCodexPlaceholder(const HookEvent& event);
/// "_source" is exactly the text "codex", as Codex's own hook command writes it.
bool isLiteralCodexSource(const HookEvent& event);
/// The payload's "transcript_path" as a non-empty text; none for a remote host's event, whose files are
/// there.
std::optional<std::string> transcriptPath(const HookEvent& event);
/// The payload holds "transcript_path" as JSON null: a Codex run without a rollout file.
bool hasNullTranscriptPath(const HookEvent& event);
/// A prompt the person typed: a "UserPromptSubmit" whose "prompt" text is not blank and does not begin
/// with the background-task envelope once trimmed.
bool isHumanPromptText(const HookEvent& event);
/// The key of the card for an agent's own session id: the card stored under it, else the Codex desktop
/// app's card for it, else the first card whose provider session id is exactly it.
std::optional<std::string> findSessionId(const SessionMap& sessions, std::string_view providerSessionId);

} // namespace EventDoorRules

} // namespace vidav
