// Where Claude Code keeps its configuration, as the other parts of the application find it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::ClaudeConfigPaths {

/// The settings key under which the user's choice of folder is stored.
inline constexpr std::string_view preferenceKey = "claude_config_dir";

/// The Claude configuration folder in force: resolve() over the setting "claude_config_dir", the
/// environment's CLAUDE_CONFIG_DIR and the home folder. Kept per those three inputs, so a change of any of
/// them is seen at once; a change on disk only after invalidateCache(). Safe from any thread.
std::string configDir();
/// configDir() followed by "/projects".
std::string projectsDir();
/// configDir() followed by "/settings.json".
std::string settingsPath();

/// Forgets the folder configDir() keeps, so that the next call looks at the disk again.
void invalidateCache();

/// `text` in normalization form C, so that typed, inherited and listed paths compare equal.
std::string canonical(std::string_view text);

/// The folder in force first, then every "<home>/.claude*" folder that holds "projects", in ascending
/// order, without duplicates. Lists the home folder on every call.
std::vector<std::string> allLiveConfigDirs();

/// The rule behind allLiveConfigDirs(): `primary` in NFC, then those of `primaryEntries` (names listed in
/// `homeDir`) that begin with ".claude" and whose "projects" sub-folder `directoryExists`, sorted.
std::vector<std::string> discoverLiveDirs(std::string_view primary, std::string_view homeDir,
                                          const std::vector<std::string>& primaryEntries,
                                          const std::function<bool(const std::string&)>& directoryExists);

/// `path` with the home folder shown as "~": when it equals `homeDir` or begins with `homeDir` and "/",
/// "~" followed by the rest; otherwise unchanged.
std::string displayPath(std::string_view path, std::string_view homeDir);

/// A configuration folder as the user typed it, in one spelling: trimmed of white space and newlines; "~"
/// alone is `homeDir` and a leading "~/" is `homeDir` and "/"; trailing "/" removed while more than one
/// character remains; in normalization form C. Absent when blank, not absolute or "/" alone.
[[nodiscard]] std::optional<std::string> normalized(std::optional<std::string_view> path,
                                                    std::string_view homeDir);

/// The profile a card's `claudeStore` names, as the census lists it: normalized, an empty store meaning
/// "<home>/.claude"; absent for a card without a store.
[[nodiscard]] std::optional<std::string> listProfile(const std::optional<std::string>& claudeStore,
                                                     const std::string& homeDir);

/// The configuration folder in force: normalized `preference`, else normalized `environment`, else the first
/// of "<home>/.claude", "<home>/.config/claude" and "<home>/.config/claude-code" whose "projects" folder
/// exists, else "<home>/.claude".
std::string resolve(std::optional<std::string_view> preference, std::optional<std::string_view> environment,
                    std::string_view homeDir, const std::function<bool(const std::string&)>& directoryExists);

} // namespace vidav::ClaudeConfigPaths
