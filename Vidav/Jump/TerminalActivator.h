// The jump's generic ways to reach another application: bringing one forward by identifier or by name, and
// running an AppleScript for a route. Raisers only raise what runs; nothing here ever launches an
// application. There is no AppleScript on this desktop: the runners answer as the missing facility does.
#pragma once

#include "Vidav/Jump/TerminalAutomation.h"
#include "Vidav/Platform/Workspace.h"
#include "ZovirOrez/Jump/JumpFailure.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::TerminalActivator {

/// Unhides and activates the first running application with that identifier; an identifier nothing runs
/// under does nothing.
void activateByBundleId(Workspace& workspace, const std::string& bundleId);

/// The application name a route's terminal name stands for ("apple_terminal" is "Terminal",
/// "WezTerm-nightly" is "WezTerm"); a name no row knows is kept.
std::string canonicalApplicationName(std::string_view name);

/// The first running application whose name is the canonical name, or whose identifier holds it (letter
/// case aside).
std::optional<RunningApplication> runningByName(Workspace& workspace, std::string_view name);

/// Unhides and activates `runningByName`; false, and nothing done, when none runs.
bool bringToFront(Workspace& workspace, std::string_view name);

/// Runs `script` in-process for `target` and gives its failure, absent on success. No in-process AppleScript
/// exists here, so the script cannot be made: terminalScriptingError(0).
[[nodiscard]] std::optional<JumpFailure> runAppleScriptCapturingFailure(std::string_view script,
                                                                        TerminalAutomation::Target target);

/// runAppleScriptCapturingFailure away from the caller, handing a failure to `onFailure` on that other
/// thread. Returns at once.
void runAppleScript(std::string script, TerminalAutomation::Target target,
                    std::function<void(JumpFailure)> onFailure);

/// Runs an already rewritten `script` with osascript (`osascriptPath`, "/usr/bin/osascript" unless a test
/// names another) and classifies its failure; absent on success. helperNotFound("osascript") when it cannot
/// be started, as on this desktop.
[[nodiscard]] std::optional<JumpFailure>
runOsaScriptSync(std::string_view script, TerminalAutomation::Target target,
                 const std::string& osascriptPath = "/usr/bin/osascript");

} // namespace vidav::TerminalActivator
