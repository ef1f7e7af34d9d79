#include "ZovirOrez/Platform/ProcessIdentity.h"

#include "ZovirOrez/Agents/CLIProcessResolver.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <csignal>
#include <set>
#include <unistd.h>

namespace vidav {

std::optional<ProcessIdentity> ProcessIdentity::current(std::int32_t pid) {
    if (pid < 1 || ::kill(pid, 0) != 0)
        return std::nullopt;
    const auto stat = ProcessInfo::readStat(pid);
    // A zombie has ended; only its parent has not collected it yet.
    if (stat && ProcessInfo::isZombie(*stat))
        return std::nullopt;
    return ProcessIdentity{pid, stat ? ProcessInfo::startTimeFromTicks(stat->startTicks) : std::nullopt};
}

bool ProcessIdentity::isLive() const {
    const auto now = current(pid);
    return now && (!startedAt || now->startedAt == startedAt);
}

ProcessWalkReaders ProcessWalkReaders::system() {
    return {
        [](std::int32_t pid) -> std::optional<std::int32_t> {
            const auto parent = ProcessInfo::parentPid(pid);
            if (!parent || *parent == 0)
                return std::nullopt;
            return parent;
        },
        [](std::int32_t pid) { return ProcessInfo::executablePath(pid); },
        [](std::int32_t pid) { return pid == static_cast<std::int32_t>(::getpid()); },
    };
}

namespace ProcessTracker {

std::optional<ProcessIdentity> trackedProcessIdentity(std::int32_t startPid,
                                                      std::optional<std::string_view> source,
                                                      const ProcessWalkReaders& readers) {
    std::set<std::int32_t> visited;
    std::optional<ProcessIdentity> fallback;
    std::optional<std::int32_t> pid = startPid;
    int steps = 0;
    while (pid && *pid >= 1) {
        if (visited.contains(*pid) || readers.isOwnProcess(*pid))
            break;
        const auto identity = ProcessIdentity::current(*pid);
        if (!identity)
            break;
        visited.insert(*pid);
        if (!fallback)
            fallback = identity;
        if (const auto path = readers.executablePath(*pid);
            path && CLIProcessResolver::sourceMatchesExecutablePath(*path, source))
            return identity;
        if (++steps >= walkLimit)
            break;
        pid = readers.parentOf(*pid);
    }
    return fallback;
}

ProcessIdentity resolvedProcessIdentity(const ProcessIdentity& recorded,
                                        std::optional<std::string_view> source, TimePoint lastActivity,
                                        const ProcessWalkReaders& readers) {
    return resolvedProcessIdentity(recorded, ProcessIdentity::current(recorded.pid), lastActivity,
                                   [&] { return trackedProcessIdentity(recorded.pid, source, readers); });
}

ProcessIdentity resolvedProcessIdentity(const ProcessIdentity& recorded,
                                        const std::optional<ProcessIdentity>& now, TimePoint lastActivity,
                                        const std::function<std::optional<ProcessIdentity>()>& walk) {
    if (!now || !now->startedAt)
        return recorded;
    // The pid may have been handed to another process since the card saw its agent: only the process the
    // card recorded is walked from, never a stranger that came later.
    const bool stillRecorded =
        recorded.startedAt ? *now->startedAt == *recorded.startedAt : *now->startedAt <= lastActivity;
    if (!stillRecorded)
        return recorded;
    if (const auto walked = walk())
        return *walked;
    return recorded;
}

} // namespace ProcessTracker

} // namespace vidav
