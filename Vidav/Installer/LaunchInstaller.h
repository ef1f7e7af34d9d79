// The installer as the application's launch and repair timer call it. Declared apart from the installer's
// own types, whose hook-event pairs share a name with the core's hook events that the shell also sees.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// The installer's steps as the application's delegate runs them, on its background queue one at a time, so
/// an installation and a verification never edit the same file at once. Each does nothing (and reports no
/// failure) where no installer is given.
class HookInstallSteps {
public:
    virtual ~HookInstallSteps() = default;
    /// Installs the hooks of the enabled agents; false when it failed.
    virtual bool install() { return true; }
    /// Puts missing or stale hooks back; the names of the agents it repaired.
    virtual std::vector<std::string> verifyAndRepair() { return {}; }
    /// Chains the bridge into the status lines of Claude's configuration folders that lack it.
    virtual void chainStatusLines() {}
};

namespace LaunchInstaller {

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
/// The three calls above as the delegate's steps; one for the process.
HookInstallSteps& steps();

} // namespace LaunchInstaller
} // namespace vidav
