// The session bus of an X11 session that has none yet, launched before the process has threads.
//
// Where the environment names no session bus and none listens at $XDG_RUNTIME_DIR/bus, the first D-Bus client
// to connect asks dbus-launch to start one for the display (its autolaunch). libdbus does so by forking and,
// in the child, listing /proc/self/fd before it runs dbus-launch: an allocation between fork and exec. When
// another thread held an allocator lock at the moment of the fork (the sanitizers' allocator has no fork
// handler), that child waits for ever, and so do the connection's thread, the main thread asking for the
// session bus, and the whole start-up with them. Asking dbus-launch here, while nothing else runs, and
// putting its answer in the environment, where every D-Bus client of the process and its children looks
// first, leaves libdbus nothing to launch.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <optional>
#include <string>

namespace vidav::SessionBusAutolaunch {

/// What the address is asked of.
struct Launcher {
    /// The dbus-launch program to run.
    std::string program;
    /// The machine's D-Bus id, which names the display's bus among the X server's selections.
    std::string machineId;
    double timeoutSeconds = 20;
};

/// The address of the session bus that `launcher` starts, or finds already started, for the display of
/// `environment`; absent when `environment` names a bus or has one at $XDG_RUNTIME_DIR/bus, names no X
/// display, and when dbus-launch gives no address in time.
[[nodiscard]] std::optional<std::string> address(const EnvironmentVariables& environment,
                                                 const Launcher& launcher);

/// The system's launcher: dbus-launch as the PATH finds it and the id in /var/lib/dbus/machine-id or
/// /etc/machine-id; absent without either.
[[nodiscard]] std::optional<Launcher> systemLauncher(const EnvironmentVariables& environment);

/// Asks the system's launcher for the address where one is due and sets DBUS_SESSION_BUS_ADDRESS to it. Call
/// it while the process has a single thread: it changes the environment.
void exportBeforeThreads();

} // namespace vidav::SessionBusAutolaunch
