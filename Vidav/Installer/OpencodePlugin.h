// OpenCode loads JavaScript plugins named in the "plugin" list of its configuration. The application copies
// its plugin into OpenCode's plugin folder and adds a reference to it, editing the user's JSON or JSONC in
// place and keeping one backup of the configuration as it was before the first change.
#pragma once

#include "Vidav/Installer/ExternalHooks.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::ConfigInstaller {

inline constexpr std::string_view opencodePluginResource = "vidav-opencode.js";
inline constexpr std::string_view opencodePluginVersionMarker = "// version: v7";
inline constexpr std::string_view opencodeSchemaAddress = "https://opencode.ai/config.json";

std::string opencodeDir();
std::string opencodePluginDir();
std::string opencodePluginPath();
/// The older configuration file; only cleaned.
std::string opencodeConfigPath();
std::string opencodeConfigPathNew();
std::string opencodeConfigPathJsonc();

/// The shipped plugin text; absent when the resource is missing or unreadable.
[[nodiscard]] std::optional<std::string> opencodePluginSource();

/// Which elements of "plugin" are ours: this machine's plugin file (isOurOpencodeReference) or a remote
/// host's.
using PluginReferenceOwner = bool (*)(const JSONValue& entry);
/// Whether `entry` names this machine's plugin file, in any spelling and any case.
bool isOurOpencodeReference(const JSONValue& entry);
/// The configuration with every reference of ours replaced by one `pluginRef` at the end of "plugin", and
/// "$schema" added when missing. A missing or empty text gives a new document. Absent when the text is not
/// one JSON object, "plugin" is not a list (the user's value, which replacing would lose) or the editor
/// refuses.
[[nodiscard]] std::optional<std::string>
mergeOpencodePluginRef(const std::optional<std::string>& originalContents, std::string_view pluginRef,
                       PluginReferenceOwner isOurs = isOurOpencodeReference);
/// The configuration without references of ours, "plugin" deleted when it empties. Absent when there is
/// nothing to remove or the text cannot be used.
[[nodiscard]] std::optional<std::string>
removeOpencodePluginRef(const std::optional<std::string>& originalContents,
                        PluginReferenceOwner isOurs = isOurOpencodeReference);
/// Writes `<path>.vidav.bak.<UTC stamp>` holding `original`, with the file's mode, unless a backup of that
/// file exists already. Best-effort.
void backupOpencodeConfig(const std::string& path, const std::string& original);

/// True when the plugin is in place and referenced afterwards, or OpenCode is not set up.
[[nodiscard]] bool installOpencodePlugin();
/// Whether the current plugin is in place and a configuration file names it (an unreadable configuration
/// counts as naming it).
bool isOpencodePluginInstalled();
/// Takes every reference out of the three configuration files, then deletes the plugin. Absent when nothing
/// of ours is left; otherwise the first file that still holds a reference (the plugin stays then).
[[nodiscard]] std::optional<UninstallFailure> uninstallOpencodePlugin();

} // namespace vidav::ConfigInstaller
