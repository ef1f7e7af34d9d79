// Whether this desktop's do-not-disturb is on, as a Linux desktop keeps it: the notification server's
// `Inhibited` property on the session bus (org.freedesktop.Notifications, which GNOME Shell, KDE Plasma and
// the stand-alone servers that have such a mode publish), and GNOME's own switch, the "show-banners" key of
// org.gnome.desktop.notifications (off while do-not-disturb is on).
#pragma once

#include <chrono>
#include <optional>

namespace vidav::DesktopDoNotDisturb {

/// What was read: each source absent where it could not be read (no session bus, no server or no such
/// property; not a GNOME session with a bus, or no GNOME schema).
struct Reading {
    std::optional<bool> inhibited;
    std::optional<bool> showBanners;
    bool operator==(const Reading&) const = default;
};

/// On when either source says so; readable when either could be read.
struct State {
    bool active = false;
    bool readable = false;
    bool operator==(const State&) const = default;
};

[[nodiscard]] State state(const Reading& reading);

/// Reads both sources now; GNOME's key only on a GNOME session (XDG_CURRENT_DESKTOP) that has a bus. The bus
/// call is a blocking one of at most `busTimeout`, and asks no service to start; a session without a bus
/// answers at once.
[[nodiscard]] Reading read(std::chrono::milliseconds busTimeout = std::chrono::milliseconds(250));

} // namespace vidav::DesktopDoNotDisturb
