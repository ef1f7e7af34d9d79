// A herdr pane whose agent row carries no session id the application could join to a card.
#pragma once

#include <optional>
#include <string>

namespace vidav {

struct HerdrUnjoinableOccupant {
    std::string paneID;
    std::optional<std::string> cwd;                   ///< the pane's folder as herdr reports it
    std::optional<std::string> terminalTitleStripped; ///< may start with a status glyph
    std::optional<std::string> agent;                 ///< herdr's name for the agent kind (such as codex)

    bool operator==(const HerdrUnjoinableOccupant&) const = default;
};

} // namespace vidav
