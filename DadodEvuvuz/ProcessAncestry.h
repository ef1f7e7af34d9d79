// What the bridge learns from the processes above it: the parent chain, arguments, and the terminal device.
#pragma once

#include "ZovirOrez/Agents/CLIProcessResolver.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

using Ancestry = std::vector<AncestorProcess>;

/// Each process's stat file read at most once in a bridge run: the ancestry and the terminal search walk
/// the same chain, and those reads are most of what a plain event costs above starting a process.
class ProcessStats {
public:
    std::optional<ProcessInfo::ProcessStat> operator()(std::int32_t pid);

private:
    std::vector<std::pair<std::int32_t, std::optional<ProcessInfo::ProcessStat>>> read_;
};

/// The parent chain from `startPID` outwards, `startPID` first: each process with its executable (absent when
/// unreadable). Ends at a process whose parent is 0 (that process included), at a pid seen twice, at a
/// process whose facts cannot be read, or after `maxDepth` entries. Empty for a start below 1.
Ancestry buildAncestry(std::int32_t startPID, std::size_t maxDepth, ProcessStats& stats);
inline Ancestry buildAncestry(std::int32_t startPID, std::size_t maxDepth) {
    ProcessStats stats;
    return buildAncestry(startPID, maxDepth, stats);
}

/// The process's argument vector (the program as started first), or nothing; never a partial list.
[[nodiscard]] std::optional<std::vector<std::string>> processArguments(std::int32_t pid);

/// The agent's terminal device: this process's controlling terminal when it has one, else the first of the
/// tracked process and `ancestry` (in that order) that has one. Empty text when none is found.
std::string detectTTY(std::int32_t trackedPID, std::span<const std::int32_t> ancestry, ProcessStats& stats);
inline std::string detectTTY(std::int32_t trackedPID, std::span<const std::int32_t> ancestry) {
    ProcessStats stats;
    return detectTTY(trackedPID, ancestry, stats);
}

/// The first of /opt/homebrew/bin, /usr/local/bin and /usr/bin that holds an executable `name`.
[[nodiscard]] std::optional<std::string> findBinary(const std::string& name);

/// Runs `executable` with `arguments` (standard input and error on the null device) and returns its standard
/// output trimmed, or nothing when it cannot start, exits with a status other than 0, or prints only blanks.
/// A command that has not finished (printed everything and exited) within `timeLimit` is killed and reaped,
/// and gives nothing.
[[nodiscard]] std::optional<std::string> runCommand(const std::string& executable,
                                                    const std::vector<std::string>& arguments,
                                                    std::chrono::milliseconds timeLimit);

/// The process runCommand is waiting for, 0 when none: a deadline that ends the bridge meanwhile kills it
/// rather than leave it behind. Lock-free, so that a signal handler may read it.
inline std::atomic<std::int32_t> runningCommandChild{0};

} // namespace vidav
