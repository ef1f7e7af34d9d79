// Pi and Oh My Pi load one TypeScript extension file from their extension folders; OpenClaw loads a plugin
// folder that its openclaw.json registers. The files are the application's shipped resources, recognised
// again by an identity marker and made current by a version marker.
#pragma once

#include "Vidav/Installer/ExternalHooks.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::ConfigInstaller {

inline constexpr std::string_view piExtensionMarker = "Vidav pi extension";
inline constexpr std::string_view piExtensionVersionMarker = "// version: v4";
inline constexpr std::string_view openclawPluginMarker = "Vidav OpenClaw plugin";
inline constexpr std::string_view openclawPluginVersionMarker = "// version: v4";
inline constexpr std::array<std::string_view, 3> openclawPluginFiles = {"index.ts", "openclaw.plugin.json",
                                                                        "package.json"};

/// One extension-loading agent: its folder, where the extension goes, and the shipped resource.
struct PiExtensionTarget {
    std::string agentDir;
    std::string extensionDir;
    std::string extensionPath;
    std::string resource;
};
PiExtensionTarget piExtensionTarget();
PiExtensionTarget ompExtensionTarget();

/// True when the extension is written, or the agent is not set up (nothing is written then).
[[nodiscard]] bool installPiExtension(const PiExtensionTarget& target);
/// Whether the file at `path` is ours and current.
bool isPiExtensionInstalled(const std::string& path);
/// Deletes the file when it is ours; a user's file at that path stays. Absent when nothing of ours is left;
/// otherwise the failure, named after `cliName`.
[[nodiscard]] std::optional<UninstallFailure> uninstallPiExtension(const std::string& path,
                                                                   const std::string& cliName = "Pi");

/// The shipped text of one of openclawPluginFiles.
[[nodiscard]] std::optional<std::string> openclawPluginSource(std::string_view fileName);
/// Copies the plugin folder and registers it; true as well when OpenClaw is not set up.
[[nodiscard]] bool installOpenclawPlugin();
/// Adds the plugin folder to "plugins" → "load" → "paths" once and sets "plugins" → "entries" → "vidav" →
/// "enabled" and its "hooks" → "allowConversationAccess" to true, keeping everything else; the file is strict
/// JSON, written with sorted keys. False when it is not one JSON object or cannot be written.
[[nodiscard]] bool registerOpenclawPlugin();
/// Whether the plugin folder's index.ts is ours and current.
bool isOpenclawPluginCopied();
/// Why openclaw.json does not register the plugin as the install writes it (listed, switched on, let through
/// to the conversation hooks), for the user to read; absent when it does.
std::optional<std::string> openclawRegistrationProblem();
/// The plugin is copied and registered: OpenClaw loads it.
bool isOpenclawPluginInstalled();
/// Takes the registration out and deletes the plugin folder when its index.ts is ours. Absent when nothing of
/// ours is left; otherwise the first failure (an unreadable or unwritable configuration, a folder that
/// stays).
[[nodiscard]] std::optional<UninstallFailure> uninstallOpenclawPlugin();

} // namespace vidav::ConfigInstaller
