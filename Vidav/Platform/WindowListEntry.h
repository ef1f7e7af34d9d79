// One window of the window system's list of client windows, as the panel's screen choice and full-screen
// test read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vidav {

/// One entry of a snapshot of the window list, each value absent when the window system did not give it.
struct WindowListEntry {
    std::optional<long long> ownerPid;
    std::optional<long long> layer; ///< 0 for a normal application window
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> x; ///< the window's left edge
    std::optional<double> y; ///< the window's top edge

    // Filled only when the workspace (running applications, raising) asks for them; the screen checks do not.
    std::uint32_t window = 0;                    ///< the X11 window id, 0 when unknown
    std::optional<std::string> applicationClass; ///< the class half of WM_CLASS ("XTerm", "kitty")
    bool normalType = false;                     ///< its preferred type is NORMAL (or it names none)
    bool hidden = false;                         ///< `_NET_WM_STATE_HIDDEN` (minimised)
    std::optional<std::uint32_t> desktop;        ///< `_NET_WM_DESKTOP`; 0xFFFFFFFF on every desktop
    bool viewable = false;                       ///< mapped, with every ancestor mapped
};

} // namespace vidav
