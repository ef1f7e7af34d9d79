// The branch a working folder is on and whether it is a linked worktree, read from the repository's own
// files: no git is started for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct GitBranchInfo {
    /// A branch name ("feature/x"), a whole ref outside "refs/heads/", or the first seven hexadecimal digits
    /// of the commit a detached HEAD names.
    std::string branch;
    /// The folder is a linked worktree of another repository ("git worktree add").
    bool isWorktree = false;

    bool operator==(const GitBranchInfo&) const = default;
};

namespace GitBranchReader {

/// How many folders the search for ".git" looks at: the working folder and eleven above it.
inline constexpr std::size_t searchedFolders = 12;
inline constexpr std::size_t abbreviatedCommitLength = 7;

/// The branch of the repository that holds `cwd`: the nearest ".git" folder or file decides, whatever it
/// gives. Absent when none lies within `searchedFolders` folders or its files cannot be read or make no
/// sense.
std::optional<GitBranchInfo> read(const std::string& cwd);

/// The branch a HEAD file names; absent for "refs/heads/" alone, or a commit shorter than seven characters
/// or with a character that is no hexadecimal digit.
std::optional<std::string> parseHEAD(std::string_view contents);

/// The git folder a ".git" file ("gitdir: <path>") points at, a relative path taken from `folder`, the folder
/// that holds the file; in standard form.
std::optional<std::string> parseGitdirPointer(std::string_view contents, const std::string& folder);

} // namespace GitBranchReader

} // namespace vidav
