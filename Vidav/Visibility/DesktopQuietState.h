// The quiet state on this desktop: what it reads, and the settings it follows.
//
// "Do not disturb" is the desktop's own (Vidav/Platform/DesktopDoNotDisturb: the notification server's
// Inhibited property, GNOME's show-banners), read at each sample; where neither can be read the page says so.
// A shared screen is a screencast of the desktop's (Vidav/Platform/DesktopScreenCast: the sessions of GNOME's
// ScreenCast service, which the portal's screen shares are), or is guessed from the running processes'
// command names: the meeting and recording programs of this desktop. The lock notices come over D-Bus
// (Vidav/Qt/Visibility/ScreenLockNotices).
#pragma once

#include "Vidav/Visibility/QuietState.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::DesktopQuietState {

/// The settings a recompute reads.
inline constexpr std::array<std::string_view, 6> quietSettingKeys{
    "quietHoursEnabled", "quietHoursStart",        "quietHoursEnd",
    "quietWhileFocus",   "quietWhileScreenLocked", "quietWhileScreenShared",
};

/// The system clock, the desktop's do-not-disturb, its screencasts and the running processes' command names,
/// asked only when a recompute wants them.
QuietState::Services services();

/// The command names (the kernel's "comm", at most 15 characters) of the processes running now.
std::vector<std::string> runningCommandNames();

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
