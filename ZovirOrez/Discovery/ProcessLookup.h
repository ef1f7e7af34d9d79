// Which running processes are an agent's, and a process's folder, parent and children. Every look-up that
// reads the process table reads it through ProcessTable::reader(), so inside a scan all of them see the
// scan's one reading. Nothing here keeps state or reports errors: a process that is gone or unreadable gives
// an absent value or an empty list.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::ProcessLookup {

using Pids = std::vector<std::int32_t>;

/// The candidates (every pid of the table when absent) that are processes of `source`, in their order. The
/// source is compared exactly: callers normalise it. "claude" and "codex" have rules of their own; "cline"
/// and unknown sources give nothing without reading the table.
Pids findPids(std::string_view source, const std::optional<Pids>& candidatePids = std::nullopt);

/// Claude Code's native builds, npm's claude.exe and the installer's per-version files
/// (`CLIProcessResolver::isClaudeCodeBuild`).
Pids findClaudePids(const std::optional<Pids>& candidatePids = std::nullopt);

/// The candidates whose executable path contains one of `pathSubstrings`, or whose arguments contain one of
/// `argumentSubstrings`, compared in lower case. A process whose path cannot be read never matches, even by
/// its arguments. Both lists empty: nothing, without reading the table.
Pids findPidsMatching(const std::vector<std::string_view>& pathSubstrings,
                      const std::vector<std::string_view>& argumentSubstrings,
                      const std::optional<Pids>& candidatePids = std::nullopt);

/// The process's current folder; absent when it is gone, unreadable or its folder was removed.
[[nodiscard]] std::optional<std::string> getCwd(std::int32_t pid);

/// The first process of the source, in table order, whose folder is exactly `cwd` (no folding of case or a
/// trailing "/"). Absent, without reading the table, when the source is absent or no supported source.
[[nodiscard]] std::optional<std::int32_t> findPidForCwd(std::string_view cwd,
                                                        std::optional<std::string_view> source);

/// The pids whose folder no other pid of the map shares.
std::set<std::int32_t> unambiguousDiscoveryPids(const std::map<std::int32_t, std::string>& folders);

/// The parent's pid (0 for none); absent for a pid below 1 or a process that is gone.
[[nodiscard]] std::optional<std::int32_t> parentPid(std::int32_t pid);

/// The direct children; never the pid itself or 0, empty for a pid below 1.
Pids childPids(std::int32_t pid);

/// The process runs from the agent's own desktop app: its executable path, lower-cased, holds the source's
/// bundle fragment ("/<app>.app/contents/"). False for sources without an app and unreadable processes.
bool isNativeAppProcess(std::int32_t pid, std::string_view source);

} // namespace vidav::ProcessLookup
