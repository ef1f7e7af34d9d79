// The panel grouping's names and rules that the stores and migrations need. A stand-in: the session list
// grows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::PanelGrouping {

inline constexpr std::string_view noWorkspaceHeader = "No workspace";
/// Joins the parts of a group header.
inline constexpr std::string_view headerSeparator = " \u00b7 ";
/// The header of the Codex desktop app's section.
inline constexpr std::string_view codexAppHeader = "No workspace \u00b7 Codex app";

/// Whether `cwd` is a worktree Codex manages: the home (standardised; the current home when none is given)
/// followed by "Documents/Codex", or a path below it. False for an empty path.
bool isCodexManagedWorktree(const std::string& cwd, const std::optional<std::string>& home = std::nullopt);

} // namespace vidav::PanelGrouping
