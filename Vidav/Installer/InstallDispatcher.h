// The one door through which the application changes what it has written into the agents' configurations:
// the install of every enabled agent, switching one agent on or off, Claude Code's two switches, and the
// uninstall that takes everything out again. Each operation picks the writer or remover that owns the
// agent's configuration shape and folds the results; none of them writes a file itself.
#pragma once

#include "Vidav/Installer/ExternalHooks.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class SettingsBackend;
struct CLIConfig;

namespace ConfigInstaller {

/// Sources whose removal failed in an uninstall, kept until a later uninstall removes them: the failing
/// uninstall switches every agent off, and a repeated one must still reach the entries left behind.
inline constexpr std::string_view uninstallPendingSourcesKey = "uninstall_pending_sources";

/// The enabled test of the install, the repair and the uninstall: Claude Code by its hooks switch, every
/// other agent by isEnabled.
bool dispatchEnabled(const CLIConfig& cli, const SettingsBackend& defaults);

/// Brings every agent that `defaults` enables up to date (hooks, plugins and extensions) in one pass; creates
/// the install folder and refreshes the wrapper and the bridge copy even when nothing is enabled. True when
/// every writer it called succeeded; a failure does not stop the pass.
[[nodiscard]] bool install(SettingsBackend& defaults);

/// Stores the agent's switch, then installs or removes that one agent's entries. Switching on gives whether
/// the entries read back as in place; switching off whether the removal reported no failure. An unknown
/// source gives false on and true off.
[[nodiscard]] bool setEnabled(std::string_view source, bool enabled, SettingsBackend& defaults);

/// Switches whether Claude Code's sessions are followed; stores the current hooks state first when it was
/// never stored, so that the hooks stay as they are.
void setClaudeSessionsEnabled(bool enabled, SettingsBackend& defaults);

/// Stores Claude Code's hooks switch; `apply` (when given) does the work instead of the default install or
/// removal, and its answer is returned.
[[nodiscard]] bool setClaudeHooksEnabled(bool enabled, SettingsBackend& defaults,
                                         const std::function<bool(bool)>& apply = nullptr);

/// The desktop chat app does not exist on Linux.
[[nodiscard]] bool claudeDesktopInstalled();

/// Removes the entries of every agent of `clis` that is enabled or still pending from an earlier uninstall;
/// the failures in agent order. The pending list is updated: failures stay, successes leave.
[[nodiscard]] std::vector<UninstallFailure> uninstallEnabledCLIs(const std::vector<CLIConfig>& clis,
                                                                 SettingsBackend& defaults);

/// Takes every entry out of the agents' files and the status lines of `statusLineDirs`, removes the wrapper
/// and the bridge copy from `stateDirectory` unless an entry left behind still runs them (the bridge stays
/// for a status line too), and switches every agent off. The failures sorted by agent name, then reason; a
/// failed agent (OpenCode included) stays in "uninstall_pending_sources".
[[nodiscard]] std::vector<UninstallFailure>
uninstall(SettingsBackend& defaults, const std::vector<CLIConfig>& clis, const std::string& stateDirectory,
          const std::vector<std::string>& statusLineDirs, std::string_view homeDir);

} // namespace ConfigInstaller

} // namespace vidav
