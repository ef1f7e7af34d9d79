// Turns a working directory into the project folder a card is titled and grouped by.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::ProjectFolders {

/// Agents' configuration folders (and the application's own), which name no project.
inline constexpr std::array<std::string_view, 24> agentMetadataDirNames{
    ".claude", ".cursor",    ".codex",   ".gemini",    ".qoder",       ".qoderwork", ".trae",      ".trae-cn",
    ".kiro",   ".copilot",   ".factory", ".codebuddy", ".codybuddycn", ".stepfun",   ".workbuddy", ".hermes",
    ".kimi",   ".kimi-code", ".pi",      ".omp",       ".qwen",        ".zcode",     ".openclaw",  ".vidav"};

/// Cursor keeps one folder per project under this, named by the project's path with "/" written as "-".
inline constexpr std::string_view cursorProjectsMarker = "/.cursor/projects/";

/// How many decoded Cursor paths the memo keeps.
inline constexpr std::size_t cursorLeafMemoCapacity = 512;

/// A short project folder name for `cwd`; absent when the directory says nothing about a project (the home,
/// an agent's folder directly under it, "/").
std::optional<std::string> projectFolderLabel(std::optional<std::string_view> cwd);
/// The path of the folder that projectFolderLabel names.
std::optional<std::string> projectFolderPath(std::optional<std::string_view> cwd);
/// The last component of a path, trailing separators ignored; "/" for the root, "" for an empty path.
std::string lastPathComponent(std::string_view path);
/// The home itself, or an agent's configuration folder directly under the home.
bool isUnhelpfulHookCwd(std::string_view cwd);
/// Whether `label` is only the home folder's own name, taken from an unhelpful directory.
bool isHomeDirectoryBasename(std::string_view label, std::string_view cwd);
/// The decoded project folder name for a path inside Cursor's project store, memoised (bounded, least
/// recently used out first); absent for other paths.
std::optional<std::string> displayNameLeafFromCursorProjectsPath(std::string_view path);
/// The same without the memo. Probes the disk under the home to tell dashes in names from separators.
std::optional<std::string> computeDisplayNameLeafFromCursorProjectsPath(std::string_view path);
/// The project in front of an agent configuration folder `leaf` (the last component of `cwd`).
std::optional<std::string> peelProjectNameBeforeMetadataDir(std::string_view cwd, std::string_view leaf);
/// The project in front of an encoded configuration folder in a Cursor project name.
std::optional<std::string> peelEncodedProjectTailBeforeMetadataDir(std::string_view encoded);
/// Forgets every memoised decoding (for tests that change the disk under one path).
void clearCursorLeafMemo();

} // namespace vidav::ProjectFolders
