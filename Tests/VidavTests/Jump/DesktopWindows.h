// What the jump tests over a real desktop read of it: a client's window and the active window.
#pragma once

#include "XvfbDisplay.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace vidav::testing {

/// The id of the first window of `pid` on the desktop, as xdotool prints it (decimal).
inline std::optional<unsigned long> windowOfPid(const XvfbDisplay& desktop, pid_t pid) {
    const auto found = desktop.run("xdotool search --pid " + std::to_string(pid));
    if (!found || found->empty())
        return std::nullopt;
    return std::stoul(*found);
}

inline std::optional<unsigned long> activeWindow(const XvfbDisplay& desktop) {
    // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x600022"
    const auto line = desktop.run("xprop -root _NET_ACTIVE_WINDOW");
    if (!line || line->find("# 0x") == std::string::npos)
        return std::nullopt;
    return std::stoul(line->substr(line->find("# 0x") + 2), nullptr, 16);
}

} // namespace vidav::testing
