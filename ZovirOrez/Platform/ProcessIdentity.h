// One process as it was seen: its id and, when it could be read, its start time, so a reused id is not
// taken for the same process. With the walk that finds an agent's own process above a pid a hook reported.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vidav {

struct ProcessIdentity {
    std::int32_t pid = 0;
    /// Whole seconds (ProcessInfo::startTime); absent when it could not be read.
    std::optional<TimePoint> startedAt;

    bool operator==(const ProcessIdentity&) const = default;

    /// The process now under `pid`, its start time read now; absent for a pid below 1, a gone process and a
    /// zombie.
    static std::optional<ProcessIdentity> current(std::int32_t pid);

    /// Signal 0 reaches the pid, the process there is no zombie and, when a start time was recorded, it
    /// started then: an identity without one is live for as long as its pid runs.
    bool isLive() const;
};

/// What the walk reads of processes; any process tree can stand in for the kernel's.
struct ProcessWalkReaders {
    /// The parent's pid; absent when unreadable or 0.
    std::function<std::optional<std::int32_t>(std::int32_t)> parentOf;
    /// The executable as ProcessInfo::executablePath reports it.
    std::function<std::optional<std::string>(std::int32_t)> executablePath;
    /// The application's own process, which is never tracked.
    std::function<bool(std::int32_t)> isOwnProcess;

    /// The kernel's answers, the own process being getpid().
    static ProcessWalkReaders system();
};

namespace ProcessTracker {

/// Most processes one walk looks at: the start and at most 5 ancestors.
inline constexpr int walkLimit = 6;

/// From `startPid` upward: the first process whose executable is `source`'s agent, within `walkLimit`
/// processes; when none is, the first live process of the walk. Stops at the own process, a gone process or
/// a pid seen before. Absent when the start is below 1, gone or the own process.
std::optional<ProcessIdentity> trackedProcessIdentity(std::int32_t startPid,
                                                      std::optional<std::string_view> source,
                                                      const ProcessWalkReaders& readers);

/// The identity a card with the `recorded` process should be tracked by. The recorded pid is walked (and a
/// record without a start time completed) only while it still holds the recorded process: the same start
/// time, or, with none recorded, a process that started no later than `lastActivity`. A pid reused by a
/// stranger, or a gone process, gives `recorded` unchanged, which callers then find dead.
ProcessIdentity resolvedProcessIdentity(const ProcessIdentity& recorded,
                                        std::optional<std::string_view> source, TimePoint lastActivity,
                                        const ProcessWalkReaders& readers);
/// The same rule over what the caller knows already: `now`, the process under the recorded pid (absent when
/// there is none), and `walk`, the walk from it, asked only when the rule needs it.
ProcessIdentity resolvedProcessIdentity(const ProcessIdentity& recorded,
                                        const std::optional<ProcessIdentity>& now, TimePoint lastActivity,
                                        const std::function<std::optional<ProcessIdentity>()>& walk);

} // namespace ProcessTracker

} // namespace vidav
