// Turns running Codex processes into the threads they write. Codex keeps one rollout (JSON Lines) per thread
// in day folders under "<Codex home>/sessions" and describes its threads in its catalogue (state_5.sqlite,
// thread_history_1.sqlite). A process whose folder is known gets at most the newest live rollout recorded for
// exactly that folder that belongs to a user thread; a process whose folder cannot be read gets every recent
// rollout no earlier process claimed. A thread id is reported once per scan, for the first process in order.
// Besides user threads it reports subagent threads, and the desktop app's top-level thread above a subagent
// so the subagent has a card to fold onto. Runs on the discovery scan's background thread; reports no errors.
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Discovery/ProcessLookup.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::CodexSessionFinder {

/// How recently a rollout must have changed to count as live: with the process's start time known, and
/// without.
inline constexpr Duration horizonWithStart = std::chrono::seconds(300);
inline constexpr Duration horizonWithoutStart = std::chrono::seconds(30);
/// A rollout last modified this long before its process started belongs to an older process.
inline constexpr Duration startGrace = std::chrono::seconds(10);
/// Only a thread whose rollout changed this recently may open its card as working.
inline constexpr Duration seedingAge = std::chrono::seconds(300);
/// Most catalogue threads weighed, and most rollouts given to a process without a folder.
inline constexpr std::size_t catalogueThreadLimit = 64;
inline constexpr std::size_t filesWithoutFolderLimit = 64;
/// The end of a rollout read for its turn state.
inline constexpr std::uint64_t turnStateTail = 131'072;

/// Where Codex keeps what the finder reads.
struct CodexStorePaths {
    /// "<Codex home>/sessions"
    std::string sessionsBase;
    /// "<Codex home>/state_5.sqlite"
    std::string statePath;
    /// "<Codex home>/thread_history_1.sqlite"
    std::string historyPath;

    /// The paths under the installer's Codex home of this moment.
    static CodexStorePaths current();
};

/// What the finder reads of the machine besides the files; tests replace a part.
struct FinderInputs {
    TimePoint now = std::chrono::system_clock::now();
    /// A process's start in whole seconds; absent when it cannot be read.
    std::function<std::optional<TimePoint>(std::int32_t)> startTime;
    /// Empty paths: `CodexStorePaths::current()`.
    CodexStorePaths paths;
};

/// The finds of the Codex processes among `candidatePids` (every process when absent), the first process in
/// `discoveryOrder` first. Processes in agents' worktrees are skipped.
std::vector<DiscoveredSession>
findActiveCodexSessions(const std::optional<ProcessLookup::Pids>& candidatePids, FinderInputs inputs = {});

/// The processes with a usable folder (present, not empty, not "/") that do not run from the desktop app,
/// then those with a usable folder that do, then those without; the given order kept within each group.
ProcessLookup::Pids discoveryOrder(const ProcessLookup::Pids& pids,
                                   const std::function<std::optional<std::string>(std::int32_t)>& processCwd,
                                   const std::function<bool(std::int32_t)>& isAppBundleShape);

/// How far back a rollout's last change may lie for it to count as live.
Duration discoveryHorizon(std::optional<TimePoint> processStart);

/// The rollouts that may belong to a process, newest first (a tie by path, descending): the day folders' and
/// the catalogue's recent rollouts changed within the horizon and not before the process's start less
/// `startGrace`. With a usable folder at most one: the first whose first line records exactly that folder and
/// whose thread is a user thread, none when that thread is archived.
std::vector<std::string> discoveryFiles(const CodexStorePaths& paths,
                                        const std::optional<std::string>& processCwd,
                                        std::optional<TimePoint> processStart, TimePoint now);

/// The thread id a rollout's file name carries: without ".jsonl", the last five of 11 or more dash-separated
/// pieces; with fewer pieces the whole name.
std::string rolloutThreadId(std::string_view path);

/// The finds of one process's rollouts, in file order, each top-level row just before the subagent row that
/// brought it. Every thread id looked at is added to `seen` at once, so a rollout ruled out still claims it.
std::vector<DiscoveredSession>
discoveredSessions(const std::vector<std::string>& files, std::optional<std::int32_t> pid,
                   const std::optional<std::string>& processCwd, std::optional<TimePoint> processStart,
                   std::set<std::string>& seen, const CodexStorePaths& paths, TimePoint now);

/// The turn state the last 128 KiB of a rollout show, as the live tailer reads them.
std::optional<ConversationTurnStatus> rolloutTurnStatus(const std::string& path);

/// The threads whose writer locks ("…/thread-writer-locks/<id>.lock") the running managed Codex daemons hold
/// open.
std::set<std::string> liveDaemonThreadIds();

} // namespace vidav::CodexSessionFinder
