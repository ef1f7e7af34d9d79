// The environment variables that tell which terminal, multiplexer and Claude entry point an agent runs in.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <array>
#include <string_view>

namespace vidav::CapturedEnvironment {

inline constexpr std::array<std::string_view, 17> keys{
    "HERDR_ENV", // herdr multiplexer
    "HERDR_PANE_ID",
    "HERDR_TAB_ID",
    "HERDR_WORKSPACE_ID",
    "HERDR_SOCKET_PATH",
    "TMUX", // tmux
    "TMUX_PANE",
    "ZELLIJ_PANE_ID",  // zellij
    "WEZTERM_PANE",    // WezTerm
    "KITTY_WINDOW_ID", // kitty
    "KITTY_LISTEN_ON",
    "ITERM_SESSION_ID", // iTerm2
    "STY",              // GNU screen
    "TERM_PROGRAM",     // the terminal program
    "TERM_SESSION_ID",
    "__CFBundleIdentifier",   // the application that hosts the process
    "CLAUDE_CODE_ENTRYPOINT", // how Claude Code was started
};

/// The entries named in `keys` whose value is not empty, values exactly as given (not trimmed).
EnvironmentVariables filter(const EnvironmentVariables& environment);

} // namespace vidav::CapturedEnvironment
