// The terminal that shows a thread of Codex's background app-server daemon. Since 0.177 the interactive
// `codex` hands its threads to the daemon, which has no terminal of its own and whose environment is that of
// whichever terminal started it first. Codex records nothing that names the terminal process of a thread (its
// "tui-thread-reference-capabilities/<thread>" files are empty and held by nobody, and its control socket
// reports threads without their clients), so the process table answers: the terminal Codex that resumed the
// thread, else the one terminal Codex in the thread's folder.
#pragma once

#include "ZovirOrez/Platform/ProcessTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::CodexDaemonTerminal {

/// What the search reads of a process besides the table: its working folder and its controlling terminal.
struct ProcessFacts {
    std::function<std::optional<std::string>(std::int32_t pid)> workingDirectory;
    std::function<std::optional<std::string>(std::int32_t pid)> terminal;
};

/// The terminal Codex process that drives `threadId`, a thread of the folder `cwd`: among the Codex
/// command-line processes with a controlling terminal that run no one-shot `exec`, the ones resuming this
/// thread, else the ones in `cwd` that resume no other thread. Found when they share one terminal (npm's Node
/// launcher and the native program it starts do); the first of them in the table's order is given. Absent
/// when none is found or the candidates sit in different terminals: two Codex sessions in one folder cannot
/// be told apart, and a guess would jump to the wrong one.
[[nodiscard]] std::optional<std::int32_t> findThreadTerminalProcess(const ProcessTableReader& table,
                                                                    std::string_view threadId,
                                                                    std::string_view cwd,
                                                                    const ProcessFacts& facts);

/// The system's answers: /proc's working folder and controlling terminal.
ProcessFacts systemFacts();

} // namespace vidav::CodexDaemonTerminal
