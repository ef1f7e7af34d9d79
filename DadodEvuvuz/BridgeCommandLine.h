// The bridge's two command lines: "--source <agent> [--event <name>]" and "--statusline [--then <command>]".
#pragma once

#include <optional>
#include <span>
#include <string>

namespace vidav {

struct BridgeCommandLine {
    /// "--statusline" appears anywhere: the status-line mode, never hook mode.
    bool statusLine = false;
    /// The argument right after the first "--source"; absent when that option comes last.
    std::optional<std::string> sourceTag;
    /// The argument right after the first "--event", for agents whose payload does not name its event.
    std::optional<std::string> eventTag;

    bool operator==(const BridgeCommandLine&) const = default;

    /// Reads `arguments` without the program path. Nothing else is parsed and nothing is an error: unknown
    /// arguments are ignored, as a hook command must never fail its agent.
    static BridgeCommandLine parse(std::span<const std::string> arguments);
};

} // namespace vidav
