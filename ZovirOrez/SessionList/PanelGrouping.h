// The names of the panel's groups and the keys that identify a card across restarts: the header texts, the
// buckets of cards without a workspace or folder, folder labels that tell same-named folders apart, and the
// Codex rules. Pure and lexical: paths are never resolved on disk.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

namespace PanelGrouping {

inline constexpr std::string_view noWorkspaceHeader = "No workspace";
/// Joins the parts of a group header: a space, a middle dot, a space.
inline constexpr std::string_view headerSeparator = " \u00b7 ";
inline constexpr std::string_view codexAppBucket = "Codex app";
/// The header of the Codex desktop app's section.
inline constexpr std::string_view codexAppHeader = "No workspace \u00b7 Codex app";
/// The bucket of cards with no workspace, folder or application section.
inline constexpr std::string_view terminalBucket = "Terminal";
inline constexpr std::string_view terminalHeader = "No workspace \u00b7 Terminal";
/// The buckets whose cards live in a desktop application.
inline constexpr std::string_view appSectionBuckets[] = {"Codex app", "Virare", "Claude Chat"};

/// "No workspace · " followed by the bucket's name.
[[nodiscard]] std::string trailingHeader(std::string_view bucket);
/// Where an unordered trailing group stands after the workspace and folder groups (which take 0): 1 for
/// "Terminal", 2 for any other bucket.
[[nodiscard]] int unrankedTailSeat(std::string_view bucket);
/// The bucket of a card that has neither a workspace label nor a folder group.
[[nodiscard]] std::string noPaneBucket(const SessionSnapshot& session);
/// A Codex session that runs inside the Codex desktop application.
[[nodiscard]] bool isCodexAppSession(const SessionSnapshot& session);
/// A Codex session whose working directory is a worktree Codex manages.
[[nodiscard]] bool isCodexManagedWorktreeSession(const SessionSnapshot& session);
/// Whether `cwd` is "Documents/Codex" under the home (standardised; the current home when none is given) or
/// a path below it; a sibling whose name merely begins alike does not count. False for an absent or empty
/// path.
[[nodiscard]] bool isCodexManagedWorktree(const std::optional<std::string>& cwd,
                                          const std::optional<std::string>& home = std::nullopt);
/// The form folder paths are compared in: standardised ("~" against the current home, "." and ".."
/// resolved lexically) with no trailing "/" (the root stays "/").
[[nodiscard]] std::string canonicalFolderPath(std::string_view path);
/// Canonical folder path to its leaf name in, canonical folder path to its group label out: a leaf only one
/// path holds is its label; same-named leaves get their parent's name in front; paths that still clash get
/// their whole path with the home written as "~".
[[nodiscard]] std::map<std::string, std::string>
folderGroupLabels(const std::map<std::string, std::string>& leafByPath);
/// `leaf` with the name of the folder in front of it in `path`; the bare leaf when nothing stands there.
[[nodiscard]] std::string qualifiedFolderLabel(std::string_view path, std::string_view leaf);

} // namespace PanelGrouping

/// A workspace label as drawn: spaces and tabs trimmed (not newlines), then one leading "~" removed.
[[nodiscard]] std::string strippedWorkspaceLabel(std::string_view label);

/// The key a card is pinned and homed by: the pane name trimmed of spaces and tabs when that leaves text,
/// else the source, "|" and the working directory (empty when unknown).
[[nodiscard]] std::string sessionPinKey(const std::optional<std::string>& paneName,
                                        const std::optional<std::string>& cwd, const std::string& source);

} // namespace vidav
