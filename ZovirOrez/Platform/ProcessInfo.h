// What the kernel tells about a running process: its parent, start time, children, executable, arguments,
// open files and controlling terminal.
// Linux keeps these under /proc/<pid>/; every reader fails quietly (absent) for a process that is gone or
// that we may not inspect.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::ProcessInfo {

/// The fields of /proc/<pid>/stat that callers use.
struct ProcessStat {
    std::int32_t pid = 0;
    /// Field 3: 'R', 'S', 'D', 'Z' (zombie), 'X' (dead) …
    char state = 0;
    std::int32_t parentPID = 0;
    /// The controlling terminal's device number as the kernel encodes it (major in bits 8-19, minor in bits
    /// 0-7 and 20-31); 0 when the process has none.
    std::uint64_t ttyNumber = 0;
    /// When the process started, in clock ticks after boot.
    std::uint64_t startTicks = 0;

    bool operator==(const ProcessStat&) const = default;
};

/// Parses the text of a stat file. The command name sits in parentheses and may itself hold blanks and
/// parentheses, so the fields are counted from its last ")".
[[nodiscard]] std::optional<ProcessStat> parseStat(std::string_view text);

/// parseStat() of /proc/<pid>/stat.
[[nodiscard]] std::optional<ProcessStat> readStat(std::int32_t pid);

/// The text of /proc/<pid>/stat, for a caller that needs more of it than ProcessStat holds; absent for a pid
/// below 1 or a process that is gone.
[[nodiscard]] std::optional<std::string> readStatText(std::int32_t pid);

/// The short command name (the kernel's "comm") in the text of a stat file: what stands between the first
/// "(" and the last ")".
[[nodiscard]] std::optional<std::string_view> commandNameInStat(std::string_view text);

/// When the system booted, from "btime" of /proc/stat. Read once per run: the kernel derives it from the wall
/// clock, so a later read can differ by a second and would move every start time with it.
[[nodiscard]] std::optional<TimePoint> bootTime();

/// A start time in whole seconds: `bootTime` plus the whole seconds of `startTicks` clock ticks.
[[nodiscard]] std::optional<TimePoint> startTimeFromTicks(std::uint64_t startTicks);

/// When the process started, in whole seconds, so that every read of one process gives the same time. Absent
/// for a pid below 1 and for a process that is gone or unreadable.
[[nodiscard]] std::optional<TimePoint> startTime(std::int32_t pid);

/// The parent's pid (0 for a process without one); absent for a pid below 1 or a process that is gone.
[[nodiscard]] std::optional<std::int32_t> parentPid(std::int32_t pid);

/// A zombie (exited, not yet reaped) or a dead process: state 'Z' or 'X'.
bool isZombie(const ProcessStat& stat);

/// The direct children of a process, from /proc/<pid>/task/*/children, else (a kernel without that file)
/// from a scan of every process's parent. Never the pid itself or 0; empty for a pid below 1.
[[nodiscard]] std::vector<std::int32_t> childPids(std::int32_t pid);

/// Whether a process below `pid`, at most `maxDepth` generations down, is still running: a child that is
/// neither a zombie nor gone, or one that exists but belongs to another user. The children of a zombie or
/// a vanished child are looked at one generation further. False for a pid or a depth below 1.
bool hasLiveBackgroundDescendant(std::int32_t pid, int maxDepth);

/// The files and folders the process has open, in the order of its descriptors (a file open twice is listed
/// twice): the targets of /proc/<pid>/fd that are paths, without the kernel's " (deleted)" mark. Sockets,
/// pipes and anonymous inodes are left out; empty for a process that is gone or not ours to inspect.
[[nodiscard]] std::vector<std::string> openFilePaths(std::int32_t pid);

/// The path of the process's executable, from the /proc/<pid>/exe link. When that executable is a script
/// interpreter (node, bun, deno, python, ruby, perl …) the result is "<interpreter> <script>", the script
/// being the first argument after the interpreter that is not an option, so that rules written for the
/// agent's own name ("/claude", "/claude ") also find agents that run as scripts. An executable replaced
/// while it runs is reported by its path, without the kernel's " (deleted)" mark. Absent when the link cannot
/// be read (the process is gone, or belongs to another user).
[[nodiscard]] std::optional<std::string> executablePath(std::int32_t pid);

/// The target of the /proc/<pid>/exe link as it stands (an interpreter's path for a script), without the
/// kernel's " (deleted)" mark; absent when the link cannot be read.
[[nodiscard]] std::optional<std::string> linkedExecutablePath(std::int32_t pid);

/// Whether an executable's file name names a script interpreter.
bool isScriptInterpreter(std::string_view executablePath);

/// The full argument vector (the program as started first), from /proc/<pid>/cmdline. All or nothing:
/// absent when the file cannot be read, is empty (a kernel thread or a zombie), or does not end with the
/// terminator of its last argument (the process rewrote its arguments).
[[nodiscard]] std::optional<std::vector<std::string>> arguments(std::int32_t pid);

/// The environment the process started with, from /proc/<pid>/environ (bounded), parsed by
/// parseEnvironmentBlock. Absent for a pid below 1, a gone process, another user's process and an empty
/// environment. It holds secrets: callers keep only the variables they need.
[[nodiscard]] std::optional<EnvironmentVariables> environment(std::int32_t pid);

/// Splits a cmdline block into its NUL-terminated strings, with the same all-or-nothing rule.
[[nodiscard]] std::optional<std::vector<std::string>> parseArguments(std::string_view block);

/// The character device with the given kernel device number: looked for under /dev/pts first, then directly
/// under /dev. Absent for 0 or when no such device node exists.
[[nodiscard]] std::optional<std::string> terminalDevicePath(std::uint64_t ttyNumber);

/// The path of the process's controlling terminal, absent when it has none or it cannot be found.
[[nodiscard]] std::optional<std::string> controllingTerminalPath(std::int32_t pid);

} // namespace vidav::ProcessInfo
