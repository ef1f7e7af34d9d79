// The one way the status-line usage bridge is turned on or off: in every live Claude configuration folder at
// once, recorded only when every folder took it, a half-done installation taken back, the first failure told.
#pragma once

#include "Vidav/Installer/StatusLineChain.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <functional>
#include <optional>
#include <vector>

namespace vidav::UsageBridgeConsent {

enum class Failure {
    unparseable, ///< a Claude settings file is not valid JSON, so it was left untouched
    unwritable,  ///< a Claude settings file cannot be written
};

using Operation = std::function<std::vector<StatusLineInstallFailure>()>;

/// The installer over the live Claude folders of the moment and the user's home.
std::vector<StatusLineInstallFailure> installEveryLiveFolder();
std::vector<StatusLineInstallFailure> uninstallEveryLiveFolder();

/// Stores "usageBridgeOfferDone" first, whatever follows. On: `install`; any failure (an added empty status
/// line is none) runs `uninstall` once and leaves "usageBridgeEnabled" as it was. Off: `uninstall`; a failure
/// leaves the setting on. Absent: success, and "usageBridgeEnabled" is `enabled`.
std::optional<Failure> apply(bool enabled, SettingsBackend& defaults,
                             const Operation& install = installEveryLiveFolder,
                             const Operation& uninstall = uninstallEveryLiveFolder);

/// "usage_bridge_failed" or "usage_bridge_unwritable".
const char* textKey(Failure failure);

} // namespace vidav::UsageBridgeConsent
