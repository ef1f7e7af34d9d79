// Where Codex keeps its files: CODEX_HOME when it names a folder, else ~/.codex. Every reader of Codex's
// state database, rollouts and configuration takes the folder from here, so they all agree with Codex.
#pragma once

#include <string>

namespace vidav::CodexHome {

/// CODEX_HOME with blanks and tabs trimmed from both ends; "~" and a leading "~/" name the user's home.
/// Without it (or when it is blank), the user's home followed by "/.codex".
std::string path();

/// CODEX_HOME trimmed; empty when it is not set or blank.
std::string fromEnvironment();

} // namespace vidav::CodexHome
