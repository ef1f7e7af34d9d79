// One row of herdr's full agent list, as the herdr witness reads it at every resync.
#pragma once

#include <optional>
#include <string>

namespace vidav {

struct HerdrWitnessAgent {
    std::string paneID;                   ///< never empty
    std::optional<std::string> sessionID; ///< only a session reference of kind "id" with a value
    std::string workspaceID;              ///< empty when herdr gives none
    std::string agentStatus;              ///< "unknown" when herdr gives none
    std::optional<std::string> tokensProvider;
    std::optional<std::string> tokensLimit;
    std::optional<std::string> paneName;
    std::optional<std::string> tabID;
    std::optional<std::string> terminalTitleStripped;
    std::optional<std::string> agent;
    std::optional<std::string> cwd;

    bool operator==(const HerdrWitnessAgent&) const = default;
};

} // namespace vidav
