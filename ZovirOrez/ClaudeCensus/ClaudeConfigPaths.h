// Where Claude Code keeps its configuration, as the other parts of the application find it.
#pragma once

#include <string>
#include <string_view>

namespace vidav::ClaudeConfigPaths {

/// The Claude configuration folder in force: CLAUDE_CONFIG_DIR when set and not blank, else the setting
/// "claude_config_dir" when it holds non-blank text, else the home folder followed by "/.claude". Computed
/// once and kept until invalidateCache(); safe from any thread.
std::string configDir();

/// Forgets the folder configDir() keeps, so that the next call computes it afresh.
void invalidateCache();

/// `path` with the home folder shown as "~": when it equals `homeDir` or begins with `homeDir` and "/",
/// "~" followed by the rest; otherwise unchanged.
std::string displayPath(std::string_view path, std::string_view homeDir);

} // namespace vidav::ClaudeConfigPaths
