// What the Claude census keeps between reads: the schedule of each profile (a Claude configuration folder),
// its back-off after failures, the processes it saw running each listed session and the disagreements it
// logged. Plain values on the application state, touched on the main thread only.
#pragma once

#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"
#include "ZovirOrez/Support/Time.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vidav {

struct ClaudeAgentListState {
    /// A profile is read again this long after its last read while the panel rests collapsed …
    static constexpr Duration collapsedInterval = std::chrono::seconds(120);
    /// … and this long after it while the panel shows anything else.
    static constexpr Duration interval = std::chrono::seconds(30);
    /// Another census read held the probe: try again soon, without counting it as a failure.
    static constexpr Duration busyRetry = std::chrono::seconds(3);
    /// The back-off of the first counted failure; it doubles per further failure up to `maxBackOff`.
    static constexpr Duration firstBackOff = std::chrono::seconds(120);
    static constexpr Duration maxBackOff = std::chrono::seconds(900);
    /// No Claude executable: look again only after this long.
    static constexpr Duration unavailableBackOff = std::chrono::seconds(900);
    /// Consecutive failures are counted up to this many.
    static constexpr int maxFailureCount = 5;

    /// The census runs (observation started it).
    bool active = false;
    /// Raised on every stop, disable and change of the profile list; a result of another generation is
    /// dropped.
    std::uint64_t generation = 0;
    /// The profiles of the last refresh, in their order.
    std::vector<std::string> knownProfiles;
    std::map<std::string, TimePoint> lastRead;
    /// Per profile, per listed session id, the pids the census saw running that session.
    std::map<std::string, std::map<std::string, std::set<std::int32_t>>> censusProcesses;
    std::map<std::string, TimePoint> retryAfter;
    /// Consecutive counted failures, 1 … `maxFailureCount`.
    std::map<std::string, int> failures;
    /// The failure kinds logged since the profile's last success.
    std::map<std::string, std::set<ClaudeAgentListProbeFailure>> loggedFailures;
    /// The hook-card disagreements logged in this run, each once ("needsInput:working", …).
    std::set<std::string> disagreements;

    /// How long a counted failure of `kind` backs the profile off, `count` being its place in the run of
    /// failures (1 for the first).
    static Duration backOff(ClaudeAgentListProbeFailure kind, int count) {
        if (kind == ClaudeAgentListProbeFailure::unavailable)
            return unavailableBackOff;
        Duration delay = firstBackOff;
        for (int step = 1; step < count && delay < maxBackOff; ++step)
            delay *= 2;
        return std::min(delay, maxBackOff);
    }
};

} // namespace vidav
