// No session bus launched for a session that has none.
//
// Where the environment names no session bus and none listens at $XDG_RUNTIME_DIR/bus (a bare X session,
// `ssh -X`), the first D-Bus client to connect asks dbus-launch to start one for the display (its
// autolaunch), and the bus then starts the keyring's daemon for the first secret asked: three processes that
// outlive the application. libdbus's launch also forks and, in the child, lists /proc/self/fd before it runs
// dbus-launch: an allocation between fork and exec, which waits for ever when another thread held an
// allocator lock at the fork (the sanitizers' allocator has no fork handler), and the start-up with it.
// Naming an address that leads nowhere, where every D-Bus client of the process looks first, leaves libdbus
// and GLib nothing to launch: each connection fails at once, and what needs the bus says it is unavailable.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::SessionBusAutolaunch {

/// The address named where the session has no bus: a socket path that cannot exist (/dev/null is no
/// folder), so a connection fails at once rather than launching anything.
inline constexpr std::string_view noBusAddress = "unix:path=/dev/null/no-session-bus";

/// `noBusAddress` when `environment` names no bus and none listens at $XDG_RUNTIME_DIR/bus; absent when a
/// bus is there to use.
[[nodiscard]] std::optional<std::string> address(const EnvironmentVariables& environment);

/// Whether the process runs without a session bus (`exportBeforeThreads` named `noBusAddress`).
[[nodiscard]] bool sessionHasNoBus();

/// Sets DBUS_SESSION_BUS_ADDRESS to `noBusAddress` where the session has no bus; the programs the process
/// starts get the user's own value (or none). Call it while the process has a single thread: it changes the
/// environment.
void exportBeforeThreads();

} // namespace vidav::SessionBusAutolaunch
