// Which cards are local Codex terminal sessions: their liveness is the terminal's, never a recorded process.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <string_view>

namespace vidav::CodexTerminalRule {

/// A "codex" card without a remote host (blank counts as none) that a terminal-hosted Codex hook reached;
/// failing that, one whose terminal bundle is not the Codex desktop app's and whose key does not begin with
/// "codexapp:". Such a card is never given a tracked process.
bool isLocalCodexTerminalCard(const SessionSnapshot& card, std::string_view key);

/// A local Codex terminal card whose Codex a managed daemon hosts (`codexDaemonHosted` true): it has no
/// terminal to jump to.
bool isDaemonHostedCard(const SessionSnapshot& card, std::string_view key);

} // namespace vidav::CodexTerminalRule
