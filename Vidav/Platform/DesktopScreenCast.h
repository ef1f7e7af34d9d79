// Whether this desktop is casting its screen now, as GNOME keeps it. Every screencast the desktop portal
// starts for an application (a browser's or a meeting program's screen share, OBS's capture), GNOME's own
// screen recorder and a remote desktop's view are sessions of Mutter's ScreenCast service on the session bus:
// objects under /org/gnome/Mutter/ScreenCast/Session, there from their creation until they stop. The
// service's own object lists them among its children when introspected, which asks the user nothing and
// starts nothing. The other desktops' portals keep their screencasts to themselves: there the reading is
// absent.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::DesktopScreenCast {

/// Active while any screencast session lives; readable where the ScreenCast service answered as Mutter's.
struct State {
    bool active = false;
    bool readable = false;
    bool operator==(const State&) const = default;
};

/// Over the introspection XML of the service's object: unreadable when absent, not D-Bus introspection data
/// or not an object with Mutter's ScreenCast interface; active when it has a "Session" child.
[[nodiscard]] State state(const std::optional<std::string_view>& introspection);

/// Introspects the service's object now: one blocking bus call of at most `busTimeout` that asks no service
/// to start; absent where there is no bus, no such service or no answer in time. A session without a bus
/// answers at once.
[[nodiscard]] std::optional<std::string>
introspect(std::chrono::milliseconds busTimeout = std::chrono::milliseconds(250));

} // namespace vidav::DesktopScreenCast
