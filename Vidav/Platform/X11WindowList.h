// The window manager's list of client windows over X11 (EWMH), front to back, with each window's owner,
// whether it is a normal window on screen, and its rectangle in physical pixels of the root window.
//
// Plain xcb: the panel's screen choice and full-screen test read it through Qt's own connection, the
// benchmark and the tests through a connection of their own. Without a window manager there is no list.
#pragma once

#include "Vidav/Platform/WindowListEntry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace vidav {

/// One look at the window list.
struct X11WindowSnapshot {
    std::optional<long long> activePid;   ///< the owner of `_NET_ACTIVE_WINDOW`, when it names one
    std::vector<WindowListEntry> windows; ///< front to back; layer 0 for a normal window on screen, else 1
    std::uint32_t activeWindow = 0;       ///< `_NET_ACTIVE_WINDOW`, 0 when none
    std::optional<std::uint32_t> currentDesktop; ///< `_NET_CURRENT_DESKTOP`
};

class X11WindowList {
public:
    /// A list over a connection of its own to `display` (null: $DISPLAY); null when X cannot be reached.
    [[nodiscard]] static std::unique_ptr<X11WindowList> connect(const char* display = nullptr);
    /// A list over a connection someone else owns (Qt's); `screen` is the root window's screen number.
    X11WindowList(xcb_connection_t* connection, int screen);
    ~X11WindowList();
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;

    /// The client windows now, or absent when no window manager keeps the list. One round trip for the list
    /// and one for the windows' facts: every request is sent before any reply is read.
    /// With `applicationFacts`, each window's WM_CLASS, desktop and map state too (the workspace's needs; the
    /// screen checks go without them, which keeps their query about half as dear).
    [[nodiscard]] std::optional<X11WindowSnapshot> query(bool applicationFacts = false) const;

    /// Asks the window manager to activate `window` as a pager would (source 2), which also restores it when
    /// minimised and moves to its desktop. Returns once the server has passed the request on (one round
    /// trip), not once the window is in front; false without a connection.
    bool requestActivation(std::uint32_t window) const;

    /// From now on, notices the window manager's changes of its client list (a root PropertyNotify on
    /// `_NET_CLIENT_LIST`). Nothing when watching is already on.
    void watchClientList();
    /// Whether the client list changed since the last ask, reading the notices that have arrived without
    /// waiting. True when the connection is lost: the list is then unknown.
    bool clientListChanged();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vidav
