// Whether the program's entries are in place for an agent, and the periodic repair that puts missing or
// stale entries back for the agents the user has enabled. The probes only read and answer false for any file
// that is missing, unreadable or not the expected shape.
#pragma once

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <optional>

#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class SettingsBackend;

namespace ConfigInstaller {

/// Whether the program's entries for `source` are in place; false for a source nobody knows. A user's own
/// agent is known only through the store it is kept in.
[[nodiscard]] bool isInstalled(std::string_view source, const SettingsBackend* defaults = nullptr);
/// Why the entries of `source` are not in place, in words the user can act on, when the agent's files tell;
/// absent otherwise (today only OpenClaw's registration in its openclaw.json says why).
[[nodiscard]] std::optional<std::string> installProblem(std::string_view source);

/// Whether every event of `cli` holds a group of ours and none of ours is stale (Kimi: its TOML tables).
[[nodiscard]] bool isHooksInstalled(const CLIConfig& cli);

/// Whether Codex's hooks are complete and "hooks = false" does not stand in the features table of
/// `configPath` (a missing file switches nothing off).
[[nodiscard]] bool codexConnectionInstalled(const CLIConfig& cli, const std::string& configPath);

/// Whether the hooks are partial: not stale, not complete, but one configured event holds a group of ours.
/// The repair leaves such a file to the user.
[[nodiscard]] bool shouldPreservePartialHooks(const CLIConfig& cli);
[[nodiscard]] bool shouldPreservePartialHooks(const JSONValue& hooks,
                                              const std::vector<AgentHookEvent>& events);

/// Whether Claude Code's settings (of `cli`, else the built-in row) hold a group of ours under any event.
[[nodiscard]] bool claudeHooksRemovable(const CLIConfig* cli = nullptr);

/// Puts back the entries of every enabled agent whose home is there and whose entries are missing or stale;
/// partial hooks stay. The names of the agents repaired, in order; empty, touching nothing, when no agent
/// is enabled.
[[nodiscard]] std::vector<std::string> verifyAndRepair(SettingsBackend& defaults);

} // namespace ConfigInstaller

} // namespace vidav
