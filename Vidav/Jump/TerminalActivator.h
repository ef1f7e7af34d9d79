// The jump's generic ways to reach another application: bringing one forward by identifier or by name.
// Raisers only raise what runs; nothing here ever launches an application.
#pragma once

#include "Vidav/Platform/Workspace.h"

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

} // namespace vidav::TerminalActivator
