// The terminal that shows a thread of Codex's background app-server daemon. Since 0.177 the interactive
// `codex` hands its threads to the daemon, which has no terminal of its own and whose environment is that of
// whichever terminal started it first. Codex records nothing that names the terminal process of a thread (its
// "tui-thread-reference-capabilities/<thread>" files are empty and held by nobody, and its control socket
// reports threads without their clients), so the process table answers: the terminal Codex that resumed the
// thread, else the terminal Codex working in the thread's folder, and of several there the one that started
// the thread, told by when each started beside the moment in the thread's own id.
#pragma once

#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::CodexDaemonTerminal {

/// What the search reads of a process besides the table: its working folder, its controlling terminal and
/// when it started.
struct ProcessFacts {
    std::function<std::optional<std::string>(std::int32_t pid)> workingDirectory;
    std::function<std::optional<std::string>(std::int32_t pid)> terminal;
    std::function<std::optional<TimePoint>(std::int32_t pid)> startTime;
};

/// What the search found: the terminal Codex, or that several in different terminals could show the thread
/// and nothing told them apart (a guess would jump to the wrong one). Neither when none could.
struct Finding {
    std::optional<std::int32_t> pid;
    bool indistinct = false;

    bool operator==(const Finding&) const = default;
};

/// A terminal Codex counts as the one that started a thread when it started at most this long before the
/// thread did: Codex opens its first thread as it starts, installing its daemon first on a first run.
inline constexpr std::chrono::seconds startupWindow{60};

/// The moment a thread id of Codex's names: its ids are version 7 UUIDs, whose first 48 bits count the
/// milliseconds since the epoch. Absent for any other text, and for a time past what the clock holds.
[[nodiscard]] std::optional<TimePoint> threadCreationTime(std::string_view threadId);

/// The terminal Codex process that drives `threadId`, a thread of the folder `cwd`: among the Codex
/// command-line processes with a controlling terminal that run no one-shot `exec`, the ones resuming this
/// thread, else the ones working in `cwd` (their "-C" folder, taken from their own working folder when
/// relative, else that working folder) that resume no other thread. Processes of one terminal count as one
/// (npm's Node launcher and the native program it starts), the first of them in the table's order given.
/// Of several terminals, the one whose Codex started last, no later than the thread and within
/// `startupWindow` of it, and in a later second than any other; otherwise, or when one reads as starting
/// in the second after the thread, they are indistinct.
[[nodiscard]] Finding findThreadTerminalProcess(const ProcessTableReader& table, std::string_view threadId,
                                                std::string_view cwd, const ProcessFacts& facts);

/// The system's answers: /proc's working folder, controlling terminal and start time.
ProcessFacts systemFacts();

/// The live terminal Codex of the thread on this system, found through `ProcessTable::reader()` (the reading
/// a caller bound for its pass) and `systemFacts()`; absent when none or several indistinct ones are found.
[[nodiscard]] std::optional<ProcessIdentity> systemThreadTerminal(const std::string& threadId,
                                                                  const std::string& cwd);

} // namespace vidav::CodexDaemonTerminal
