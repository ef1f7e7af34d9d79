// Cline runs every executable file of its hooks folder that is named after a hook event. The program puts one
// small script there per event; it hands the payload to the bridge and lets Cline go on once it is delivered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct CLIConfig;

namespace ConfigInstaller {

/// Every script of the program's holds this text; a file without it is the user's.
inline constexpr std::string_view clineOwnershipMarker = "vidav-bridge --source cline";

/// The script written under every event's name.
std::string clineHookScriptText();

/// Writes one script per event of `cli` into its hooks folder, mode 0755. A file of the user's under an
/// event's name is never replaced: that event is skipped and the install reports false.
[[nodiscard]] bool installClineHooks(const CLIConfig& cli);
/// Whether every event has a script of the program's.
bool isClineHooksInstalled(const CLIConfig& cli);
/// Deletes the program's scripts and leaves every other file; the sentence for the user when one of them
/// could not be deleted.
[[nodiscard]] std::optional<std::string> uninstallClineHooks(const CLIConfig& cli);

} // namespace ConfigInstaller

} // namespace vidav
