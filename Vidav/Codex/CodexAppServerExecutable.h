// Where the Codex desktop app keeps the command-line tool that runs its app-server.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vidav::CodexAppServerExecutable {

/// The Codex desktop app's bundle identifier.
inline constexpr const char* codexBundleIdentifier = "com.openai.codex";

/// The places tried after the running bundles: the app in /Applications, then in the user's Applications.
std::vector<std::filesystem::path> fallbackPaths(const std::filesystem::path& home);

/// The package's entry point inside `folder` (a bundle's "Contents/Resources/codex-cli"): the "entrypoint"
/// text of its "codex-package.json", trimmed, relative, and still inside the folder once "." and ".." are
/// resolved. Absent for a missing or unreadable file, no such text, a blank or absolute one, or one that
/// leads out of the folder.
std::optional<std::filesystem::path> packageEntrypoint(const std::filesystem::path& folder);

/// The candidates of one bundle, in order: the package entry point, "codex-cli/bin/codex", then "codex",
/// all under "Contents/Resources".
std::vector<std::filesystem::path> candidates(const std::filesystem::path& bundle);

/// The first executable file among the running bundles' candidates (in the bundles' order), then the fallback
/// paths; each path is tried once.
std::optional<std::filesystem::path> find(const std::vector<std::filesystem::path>& runningBundles,
                                          const std::vector<std::filesystem::path>& fallbackPaths);

} // namespace vidav::CodexAppServerExecutable
