// What every agent's session finder shares: which processes it looks at (their folder and start time), how
// old a store entry may be to count as a process's session, and the clock and start times it reads, which
// tests replace. Stateless; any thread.
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Discovery/ProcessLookup.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::SessionFinderRules {

/// A store entry modified this long before its process started belongs to an earlier session.
inline constexpr Duration startGrace = StoreReads::afterTolerance;
/// How recently the chosen entry must have changed: with the process's start time known, and without.
inline constexpr Duration freshWindow = std::chrono::seconds(300);
inline constexpr Duration freshWindowWithoutStart = std::chrono::seconds(30);

/// What a finder reads of the machine besides the files.
struct FinderInputs {
    TimePoint now = std::chrono::system_clock::now();
    /// A process's start; absent when it cannot be read. The kernel's start time when empty.
    std::function<std::optional<TimePoint>(std::int32_t)> startTime;

    /// The start of `pid`: absent for a pid below 1.
    std::optional<TimePoint> startOf(std::int32_t pid) const;
};

/// Whether a finder narrows its window to 30 s when a process's start time is unknown (the flat stores and
/// Copilot keep 300 s: without a start only their start bound goes).
enum class WithoutStart { narrowWindow, sameWindow };

/// The entry modified at `modified` is recent enough for a process started at `start`: no more than the
/// window before now (exactly the window still counts).
bool isLive(TimePoint modified, std::optional<TimePoint> start, const FinderInputs& inputs,
            WithoutStart withoutStart = WithoutStart::narrowWindow);

/// The entry modified at `modified` may be the session of a process started at `start` (always, without one).
bool passesStartBound(TimePoint modified, std::optional<TimePoint> start);

/// A folder is there (following links); a store without one has nothing to find.
bool storeFolderExists(const std::string& path);

/// The processes of `source` among the candidates (every process when absent) while its store folder
/// exists; empty, without looking at the folder, when there are none.
ProcessLookup::Pids agentPidsWithStore(std::string_view source,
                                       const std::optional<ProcessLookup::Pids>& candidatePids,
                                       const std::string& storeFolder);

/// A process a finder looks at.
struct FinderProcess {
    std::int32_t pid = 0;
    std::string cwd;
    std::optional<TimePoint> start;
};

/// The pids, in order, that have a folder which is no agent worktree, each with its folder and start.
std::vector<FinderProcess> finderProcesses(const ProcessLookup::Pids& pids, const FinderInputs& inputs);

/// What a finder read of the entry it chose.
struct FinderRead {
    std::string sessionId;
    TranscriptRows rows;
    std::optional<std::string> transcriptPath;
};

/// The record of a session found for `process`: no terminal, no turn state, nothing else set.
DiscoveredSession finderRecord(std::string source, const FinderProcess& process, TimePoint modified,
                               FinderRead read);

/// The walk of the finders that pick one store file per process: per process in order, `locate` picks its
/// file (absent: none); a live file is read by `read`, and reported unless its session id is empty or was
/// reported already (the first process keeps it).
std::vector<DiscoveredSession>
findPerProcess(const ProcessLookup::Pids& pids, const FinderInputs& inputs, std::string_view source,
               WithoutStart withoutStart,
               const std::function<std::optional<StoreReads::StoreFile>(const FinderProcess&)>& locate,
               const std::function<FinderRead(const StoreReads::StoreFile&)>& read);

/// The file's name without its last extension.
std::string fileStem(const std::string& path);

} // namespace vidav::SessionFinderRules
