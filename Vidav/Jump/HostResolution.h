// Finds the desktop application that shows a herdr client, by walking process ancestry up from the herdr
// client processes to a process that owns a window, and raises it: the focused herdr pane is only seen once
// the terminal around that client is in front. Also the small process-table reads other parts share.
#pragma once

#include "Vidav/Platform/Workspace.h"
#include "ZovirOrez/Jump/JumpOutcome.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::HostResolution {

/// One process of a snapshot of the process table.
struct ProcessEntry {
    std::int32_t pid = 0;
    std::int32_t parentPID = 0;
    /// The executable's path, or its short command name when the path cannot be read.
    std::string executablePath;
    /// When it started, in seconds since 1970.
    double startTime = 0;

    bool operator==(const ProcessEntry&) const = default;
};

/// What a raise saw.
struct RaiseResult {
    enum class Kind {
        /// It came to the front, but none of its normal windows came on screen before the deadline.
        frontmostButInvisible,
        /// In front, with a window on screen (or no normal window at all).
        raised,
        /// It did not come to the front before the deadline.
        neverBecameFrontmost,
    };
    Kind kind = Kind::raised;
    /// frontmostButInvisible only: whether this application may restore other applications' windows.
    bool accessibilityTrusted = false;

    bool operator==(const RaiseResult&) const = default;
};

/// Where a process's normal windows are.
enum class WindowVisibility { onScreen, offScreen, noWindow };

/// Every process, in the kernel's order, each with its executable path.
std::vector<ProcessEntry> processSnapshot();
/// The processes whose short command name begins with `commPrefix`; the path is read only for those.
std::vector<ProcessEntry> processSnapshot(std::string_view commPrefix);
/// The parent of a running process, absent when it is gone.
std::optional<std::int32_t> liveParentPID(std::int32_t pid);

/// The herdr client processes (executable named exactly "herdr"), oldest first, ties by pid. With a
/// detached daemon, a herdr whose parent is below 2 is that daemon and is left out.
std::vector<std::int32_t> herdrClientPIDs(const std::vector<ProcessEntry>& snapshot, bool daemonIsDetached);

/// Where the walks start: the clients, and the agent's own pid after them when the server is not detached,
/// the pid is at least 2 and not a client already.
std::vector<std::int32_t> hostWalkCandidates(const std::vector<std::int32_t>& clientPIDs,
                                             std::optional<std::int32_t> agentPID, bool daemonIsDetached);

/// Walks up from each candidate (at most 32 parent steps, never through a pid twice, stopping below pid 2)
/// to the first process that is one of `regularApplications`. One distinct application over all candidates
/// is the host; none or several give nothing.
std::optional<RunningApplication>
guiApplication(const std::vector<std::int32_t>& clientPIDs,
               const std::vector<RunningApplication>& regularApplications,
               const std::function<std::optional<std::int32_t>(std::int32_t)>& parentOf);

/// Whether the normal windows of `pid` are on screen.
WindowVisibility windowVisibility(std::int32_t pid, const std::vector<WorkspaceWindow>& windows);

/// The user's "AppleSpacesSwitchOnActivate" default: a number or a Boolean gives its truth; absent is true.
bool spacesSwitchOnActivateEnabled();

/// The clock the raise waits by. The system one sleeps; tests move time themselves.
struct RaiseClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::duration)> pause;

    static RaiseClock system();
};

/// Polls every `poll` until the front application is `pid`; false once `deadline` has passed.
bool waitUntilFrontmost(Workspace& workspace, std::int32_t pid,
                        std::chrono::steady_clock::time_point deadline,
                        std::chrono::steady_clock::duration poll, const RaiseClock& clock);

/// The time-independent inputs of a raise, replaceable in tests.
struct RaiseInputs {
    std::function<std::vector<ProcessEntry>()> snapshot = [] { return processSnapshot(); };
    RaiseClock clock = RaiseClock::system();
};

/// Brings the desktop application showing the herdr client forward and waits (polling the workspace every
/// 0.02 s, at most about 1.2 s) until it is in front with a window on screen: succeeded("herdr"); no single
/// host is noForegroundClient; one that never comes forward, or stays off screen, is a blocked desktop
/// switch carrying the user's switch-on-activate setting.
JumpOutcome raiseHerdrHost(Workspace& workspace, bool daemonIsDetached, std::optional<std::int32_t> agentPID,
                           const RaiseInputs& inputs = {});

} // namespace vidav::HostResolution
