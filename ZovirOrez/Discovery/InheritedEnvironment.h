// The terminal a session runs in, read from the environment its Codex process or an ancestor inherited,
// for a session that never sent a hook. Only the captured keys (CapturedEnvironment::keys) ever leave
// here: the rest of another process's environment holds its secrets.
#pragma once

#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vidav::InheritedEnvironment {

/// Executable names (the lower-cased last path component) at which the walk stops: shells, multiplexers
/// and terminals, whose own environment is never read.
inline constexpr std::array<std::string_view, 20> walkStops{
    "sh",     "bash",    "zsh",   "fish",      "dash",    "ksh",        "tcsh",
    "csh",    "login",   "herdr", "tmux",      "screen",  "zellij",     "terminal",
    "iterm2", "ghostty", "kitty", "alacritty", "wezterm", "wezterm-gui"};

/// Most ancestors the walk looks at above its start.
inline constexpr int walkDepthLimit = 8;

/// The captured variables of the nearest process at or above `pid` that has any: the start itself, then up
/// to 8 ancestors by their parent pid, stopping (from the first ancestor on) at a `walkStops` executable,
/// at the application's own process or its Codex app-server children, at pid 1 and at a pid seen before.
/// Absent, never empty, when none has any.
[[nodiscard]] std::optional<EnvironmentVariables> ancestorEnvironmentWitness(std::int32_t pid);

/// ancestorEnvironmentWitness, remembered by miss: a process whose walk found nothing under its key
/// (InheritedEnvironmentWalkMemo::key with its start time in whole seconds) is not walked again; a miss is
/// remembered only when `memoiseMiss`.
[[nodiscard]] std::optional<EnvironmentVariables>
walkedInheritedEnvironment(std::int32_t pid, std::optional<TimePoint> startTime, bool memoiseMiss,
                           InheritedEnvironmentWalkMemo& memo = InheritedEnvironmentWalkMemo::shared());

/// The memo key of a process by its start time (whole seconds, "1700000000.0"), "<pid>@?" without one.
std::string walkKey(std::int32_t pid, std::optional<TimePoint> startTime);

} // namespace vidav::InheritedEnvironment
