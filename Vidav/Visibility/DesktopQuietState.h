// The quiet state on this desktop: what it reads, and the settings it follows.
//
// The Focus assertions file and the sharing programs' identifiers belong to the other desktop the quiet rules
// were written for. They are looked for by those rules all the same (the file under the user's own home, the
// identifiers among the running programs' names), and this desktop has neither: no Focus and no sharing
// program is ever found here. The lock notices come over D-Bus (Vidav/Qt/Visibility/ScreenLockNotices).
#pragma once

#include "Vidav/Visibility/QuietState.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace vidav::DesktopQuietState {

/// The settings a recompute reads.
inline constexpr std::array<std::string_view, 6> quietSettingKeys{
    "quietHoursEnabled", "quietHoursStart",        "quietHoursEnd",
    "quietWhileFocus",   "quietWhileScreenLocked", "quietWhileScreenShared",
};

/// The system clock, the Focus file under the home the system gives (read bounded, without blocking), and
/// the running programs of the X display, asked only when a recompute wants them.
QuietState::Services services();

/// Recomputes `state` on the main queue after every change of a quiet setting, so a switch takes effect
/// at once. Observes until the returned object goes; `state` must outlive it.
class SettingsFollower {
public:
    SettingsFollower(SettingsBackend& settings, MainQueue& queue, QuietState& state);
    ~SettingsFollower();
    SettingsFollower(const SettingsFollower&) = delete;
    SettingsFollower& operator=(const SettingsFollower&) = delete;

private:
    SettingsBackend& settings_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<SettingsBackend::KeyObserverID> observers_;
};

} // namespace vidav::DesktopQuietState
