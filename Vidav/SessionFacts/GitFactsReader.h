// What git says about a working tree: whether it is clean, whether its branch has an upstream and how many
// commits are not pushed there. git is run as a child process; the branch itself comes from GitBranchReader.
#pragma once

#include "ZovirOrez/Session/SessionGitFacts.h"
#include "ZovirOrez/SessionFacts/GitBranchReader.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

/// One probe of a working folder: its branch (absent outside a repository) and the tree facts (absent when
/// git cannot be run or fails).
using GitProbeResult = std::pair<std::optional<GitBranchInfo>, std::optional<SessionGitFacts>>;

namespace GitFactsReader {

/// The places git is looked for, in order.
inline constexpr std::array<std::string_view, 3> gitCandidates = {"/opt/homebrew/bin/git",
                                                                  "/usr/local/bin/git", "/usr/bin/git"};
inline constexpr double gitTimeoutSeconds = 10.0;

/// The standard output of one git run as UTF-8 text; absent when no git is found, it fails, runs out of time
/// or writes something that is not UTF-8. git never prompts on a terminal.
std::optional<std::string> runGit(const std::vector<std::string>& arguments);

/// `git status --porcelain` of `cwd`. Neither command takes optional locks, so a probe never competes with
/// the agent's own git, and neither runs a file-system monitor a repository's configuration may name.
std::vector<std::string> statusArguments(const std::string& cwd);
/// How many commits HEAD is ahead of its upstream; git fails when there is none.
std::vector<std::string> unpushedArguments(const std::string& cwd);

/// Clean when the status says nothing; an upstream when the count is a number of 0 or more.
SessionGitFacts facts(std::string_view status, const std::optional<std::string>& unpushed);

/// The branch from the repository's files, then, only for a folder on a branch, the facts from git.
GitProbeResult probe(const std::string& cwd);

} // namespace GitFactsReader

} // namespace vidav
