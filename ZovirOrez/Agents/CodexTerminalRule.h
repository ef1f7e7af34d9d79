// Where a Codex hook runs: in a terminal, in the Codex desktop app, or under the app's managed daemon.
// The bridge decides it from its process ancestry and writes the payload keys named here.
#pragma once

#include "ZovirOrez/Agents/CLIProcessResolver.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

namespace CodexTerminalRule {

/// Payload key: the hook's host, a `HookHost` raw value.
inline constexpr std::string_view hookHostKey = "_codex_hook_host";
/// Payload key: true when a managed daemon hosts the hook's Codex.
inline constexpr std::string_view hookDaemonKey = "_codex_hook_daemon";
/// Payload key: true on an ask of a Codex terminal session, which sweeps must leave alone.
inline constexpr std::string_view terminalAskKey = "_codex_terminal_ask";
/// The Codex desktop app's bundle identifier.
inline constexpr std::string_view codexAppBundleId = "com.openai.codex";

enum class HookHost { app, terminal };

constexpr std::array<EnumName<HookHost>, 2> enumNames(HookHost) {
    return {{{HookHost::app, "app"}, {HookHost::terminal, "terminal"}}};
}

/// The hook comes from Codex running in a local terminal: its "_source" is Codex, it names no remote host,
/// and the app did not host it. Such a session's process is tracked by the terminal, never by "_ppid".
bool isLocalCodexTerminalHook(const JSONValue& payload);

/// An ask that drains and sweeps spare: stamped with `terminalAskKey` as JSON true, or from a local terminal
/// Codex hook. Only the user's answer, a drain told to answer protected asks, or a dismissal ends it.
bool isProtectedAsk(const JSONValue& payload);

/// The daemon flag the bridge wrote on a local terminal Codex hook ("_codex_hook_daemon" as a truth value);
/// absent for any other payload.
[[nodiscard]] std::optional<bool> daemonReading(const JSONValue& payload);

/// The thread whose writer lock a path names: ".../thread-writer-locks/<id>.lock"; absent for any other path
/// and for a bare ".lock".
[[nodiscard]] std::optional<std::string> writerLockThreadId(std::string_view path);

} // namespace CodexTerminalRule

namespace CodexHookProvenance {

/// A parent chain, the nearest process first.
using Ancestry = std::span<const AncestorProcess>;
/// A process's argument vector, or nothing when it cannot be read.
using ArgumentsReader = std::function<std::optional<std::vector<std::string>>(std::int32_t)>;

/// True when the tracked process is in the ancestry, its executable is a Codex copy inside an application
/// bundle's resources, and it or one of its ancestors runs an executable from that same bundle's own
/// executables folder ("<bundle>/contents/macos/", compared in lower case on standardized paths).
bool appRunsTrackedHost(std::int32_t trackedPID, Ancestry ancestry);

/// `app` when the app runs the tracked host and its arguments are known and do not hold
/// "--managed-daemon"; `terminal` otherwise, unreadable arguments included.
CodexTerminalRule::HookHost classify(std::int32_t trackedPID, Ancestry ancestry,
                                     const std::optional<std::vector<std::string>>& trackedArguments);

/// From the tracked entry outwards: true when an executable lies in the managed daemon's package, or an
/// executable named "codex" was started as the managed app-server daemon (its arguments come from
/// `arguments`, asked only for such entries). False when the tracked pid is not in the ancestry.
bool isDaemonHosted(std::int32_t trackedPID, Ancestry ancestry, const ArgumentsReader& arguments);

/// The path, standardized and lower-cased, has a component "packages" followed by "app-server-daemon".
bool isManagedDaemonPackage(std::string_view executablePath);

/// The application bundle (lower-cased, standardized) that holds a Codex executable in its resources, or
/// nothing.
std::optional<std::string> appOuterBundle(std::string_view codexExecutablePath);

} // namespace CodexHookProvenance

} // namespace vidav
