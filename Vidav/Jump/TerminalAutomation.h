// Who an AppleScript run is aimed at, the rewrite that keeps its permission refusals from being swallowed,
// and how a failed run becomes a jump failure. This desktop has no AppleScript: the rules stay, the runners
// (TerminalActivator) answer as for a script that cannot be made.
#pragma once

#include "ZovirOrez/Jump/JumpFailure.h"

#include <string>
#include <string_view>

namespace vidav::TerminalAutomation {

/// The application a script is attributed to.
enum class Target { terminal, iterm2, ghostty, systemEvents };

/// The name failures and log lines carry: "Terminal", "iTerm2", "Ghostty", "System Events".
std::string applicationName(Target target);

/// Route scripts that end in a System Events block re-raise its refusals with this in front of the message.
inline constexpr std::string_view systemEventsMarker = "CI_SYSTEM_EVENTS:";

/// Gives every bare `try … end try` a handler that swallows every error but the Automation (-1743) and
/// Accessibility (-25211) refusals, which it raises again. A `try` with its own `on error` is left alone, so
/// the rewrite of a rewritten script changes nothing; lines inside a string literal and text after "--" are
/// never taken for `try`, `on error` or `end try`.
std::string preservingPermissionErrors(std::string_view script);

/// The failure of a run that reported `code`, `message` being the error's message (osascript: its whole
/// error output): -25211 is a refused Accessibility; a System Events refusal (the target or the marker) names
/// System Events for Automation; -1719 from System Events is a refused Accessibility unless this process is
/// trusted, else a scripting error like any other number.
JumpFailure classifyFailure(int code, std::string_view message, Target target, bool accessibilityTrusted);

/// Whether this process may drive other applications' interfaces. Nothing asks for that permission here.
bool isAccessibilityTrusted();

} // namespace vidav::TerminalAutomation
