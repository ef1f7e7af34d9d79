// Whether a Codex process runs under the Codex desktop app, which starts its own copy of Codex from inside
// its bundle, or under the app's managed app-server daemon. Read from the process table only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// The verdict on one process.
enum class CodexAppWitness { isApp, notApp, undetermined };

namespace CodexAppProcesses {

/// Most parent steps the verdict takes.
inline constexpr int verdictStepLimit = 32;

/// For a Codex executable the app ships: its bundle's main-executable folder, lower-cased,
/// "<bundle>/contents/macos/". Absent for any other path.
[[nodiscard]] std::optional<std::string> mainExecutablePrefix(std::string_view codexExecutablePath);

/// `isApp` when the process runs the app's copy of Codex and a parent within 32 steps runs from the app's
/// main-executable folder; `notApp` when it runs another executable or no such parent is found;
/// `undetermined` when the process cannot tell (absent pid, the application's own app-server child, an
/// unreadable executable or parent).
CodexAppWitness verdict(std::optional<std::int32_t> pid);

/// The process runs the Codex desktop app's own executable copy (not one of our app-server children).
bool looksLikeTheApp(std::int32_t pid);

/// The process is the app's managed app-server daemon: it runs from the daemon's package, or it is an
/// executable named exactly "codex" started as "app-server … --managed-daemon".
bool isManagedCodexDaemon(std::int32_t pid);

} // namespace CodexAppProcesses

} // namespace vidav
