// Kimi Code CLI reads its hooks from config.toml as an array of "[[hooks]]" tables. The writer here appends
// the program's tables as text at the end of the file and takes them out again, leaving the user's lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct CLIConfig;

namespace ConfigInstaller {

/// Stands above a scalar "hooks" value the installer turned into a comment: the value would clash with the
/// array of tables.
inline constexpr std::string_view kimiLegacyHooksMarker =
    "# [Vidav] commented out legacy scalar hooks to avoid TOML conflict";

/// The program's tables for every event of `cli`, separated by empty lines, without a final line feed.
std::string renderKimiHookTables(const CLIConfig& cli);
/// The text without the program's "[[hooks]]" tables and the blank line the writer put before them.
std::string removeKimiHooks(std::string_view text);
/// Turns every top-level "hooks = …" value (all of its lines when it spans several) into comments under the
/// marker; a value already commented stays as it is.
std::string commentOutKimiScalarHooks(std::string_view text);
/// Undoes commentOutKimiScalarHooks: only the lines under the marker are restored.
std::string restoreKimiScalarHooks(std::string_view text);
/// Whether a "[[hooks]]" table for `event` runs the program's command.
bool contentsContainsKimiHook(std::string_view text, std::string_view event);

/// `before` with the program's tables for `cli` after one blank line, in the text's own line ending; absent
/// (refused) when the text is not UTF-8 or the result would not keep every other value as it was.
std::optional<std::string> kimiHooksInstalledDocument(const CLIConfig& cli, std::string_view before);
/// `text` without the program's tables and with what the writer commented out restored; absent (refused)
/// when the result would not keep every other value as it was.
std::optional<std::string> kimiHooksRemovedDocument(std::string_view text);

/// Writes the program's tables into the file of `cli`; false when the file cannot be read or written.
[[nodiscard]] bool installKimiHooks(const CLIConfig& cli);
/// Whether one of Kimi's config files holds a table of the program's for every event of `cli`.
bool isKimiHooksInstalled(const CLIConfig& cli);

} // namespace ConfigInstaller

} // namespace vidav
