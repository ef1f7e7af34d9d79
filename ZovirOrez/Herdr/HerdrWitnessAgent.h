// One row of herdr's full agent list, as the herdr witness reads it at every resync.
#pragma once

#include <optional>
#include <string>

namespace vidav {

struct HerdrWitnessAgent {
    std::string paneID;                        ///< never empty
    std::optional<std::string> sessionID;      ///< only a session reference of kind "id" with a value
    std::string workspaceID;                   ///< empty when herdr gives none
    std::string agentStatus;                   ///< "unknown" when herdr gives none
    std::optional<std::string> tokensProvider; ///< whose usage window the pane's agent draws on
    std::optional<std::string> tokensLimit;    ///< that window's limit as herdr words it
    std::optional<std::string> paneName;       ///< the name the user gave the pane
    std::optional<std::string> tabID;
    std::optional<std::string> terminalTitleStripped; ///< may start with a status glyph
    std::optional<std::string> agent;                 ///< herdr's name of the agent program
    std::optional<std::string> cwd;

    bool operator==(const HerdrWitnessAgent&) const = default;
};

} // namespace vidav
