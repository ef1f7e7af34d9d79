// The installer as the application's launch and repair timer call it. Declared apart from the installer's
// own types, whose hook-event pairs share a name with the core's hook events that the shell also sees.
#pragma once

#include <string>
#include <vector>

namespace vidav::LaunchInstaller {

/// ConfigInstaller::install() over the process-wide settings.
[[nodiscard]] bool install();
/// ConfigInstaller::verifyAndRepair() over the process-wide settings.
[[nodiscard]] std::vector<std::string> verifyAndRepair();

} // namespace vidav::LaunchInstaller
