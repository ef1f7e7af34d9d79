// The keys a card's creature seats and rules belong to beside its session id: its project (a normalised
// absolute folder on which an agent's worktrees fold onto their repository) and its herdr pane.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vidav {

/// The card's working folder normalised, else its first Virare folder that normalises; none when no folder
/// names a project (relative, the home, an agent's folder in the home).
std::optional<std::string> creatureProjectKey(const SessionSnapshot& session);
/// The herdr pane the session was started in, as captured ("HERDR_PANE_ID"); none when it is empty or the
/// desktop chat app hosts the card.
std::optional<std::string> creaturePaneKey(const SessionSnapshot& session);

namespace CreatureKeys {

/// A folder as a project key: trimmed, standardised ("~" expanded, "." and ".." resolved), cut before
/// "/.claude/worktrees/", absolute and neither the home nor an agent's folder directly in it. Answers are
/// remembered per exact input, at most 256, the memo emptied whole when full. Main thread only.
std::optional<std::string> normalizedProjectPath(const std::optional<std::string>& input);
/// How many inputs the memo holds now.
std::size_t projectPathMemoSize();
/// Forgets every answer: for a test that moves the home.
void clearProjectPathMemo();

} // namespace CreatureKeys

} // namespace vidav
