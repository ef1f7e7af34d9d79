// The installer as the application's launch and repair timer call it. Declared apart from the installer's
// own types, whose hook-event pairs share a name with the core's hook events that the shell also sees.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vidav::LaunchInstaller {

/// ConfigInstaller::install over the process-wide settings.
[[nodiscard]] bool install();
/// ConfigInstaller::verifyAndRepair over the process-wide settings.
[[nodiscard]] std::vector<std::string> verifyAndRepair();
/// Chains the bridge into the status line of every live Claude configuration folder that does not carry it
/// yet; the failures are logged.
void chainStatusLines();
/// The log line of a repair that repaired something ("Auto-repaired hooks for: " and the names joined by a
/// comma and a space); absent for an empty list.
[[nodiscard]] std::optional<std::string> repairLogLine(const std::vector<std::string>& repaired);

} // namespace vidav::LaunchInstaller
