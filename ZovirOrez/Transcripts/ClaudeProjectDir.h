// The folder name under which Claude Code keeps a project's transcripts ("<config>/projects/<name>").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vidav::ClaudeProjectDir {

inline constexpr std::size_t maxNameLength = 200;

/// The folder name of a working directory: every character but an ASCII letter or digit becomes "-", as
/// Claude Code writes it ("/tmp/w/my_proj.x" → "-tmp-w-my-proj-x"). Claude Code counts in UTF-16 units, so
/// a character outside the Basic Multilingual Plane becomes two dashes; a byte that is no valid UTF-8 counts
/// as one character. A name longer than `maxNameLength` keeps its first `maxNameLength` characters, then
/// "-" and the base-36 text of the absolute value of the signed 32-bit hash h = 31·h + u over the path's
/// UTF-16 units, as Claude Code writes a deep folder's name.
std::string encoded(std::string_view cwd);

/// The folder name other agents derive from Claude's older rule (Cursor, Qoder, CodeBuddy, Factory): a space,
/// a "/" and every character outside ASCII become one "-" each, everything else stays ("/Users/a/my app.x" →
/// "-Users-a-my-app.x"). A byte that is no valid UTF-8 counts as one character.
std::string claudeProjectDirEncoded(std::string_view cwd);

} // namespace vidav::ClaudeProjectDir
