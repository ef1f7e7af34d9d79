// The folder button in a card's rail that opens the session's working directory, and the rule every folder
// door opens by.
#pragma once

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <string>
#include <string_view>

namespace vidav {

struct TerminalFolderDoor {
    static constexpr double iconSide = 19;
    static constexpr double seatWidth = 22;
    static constexpr double lineWidth = 1.5;

    /// Whether the card's rail seat holds a door for `session`: a local session of any agent but Virare with
    /// a working directory. Otherwise the seat stays empty at the same width.
    [[nodiscard]] static bool isShown(const SessionSnapshot& session);
    /// The theme token of the outline: brightest with the pointer on the door, dimmer on the card, dimmest
    /// otherwise.
    [[nodiscard]] static std::string_view ink(bool pointerInSeat, bool cardHovering);
    /// "Open <cwd>", the hover text and the door's spoken name.
    [[nodiscard]] static std::string hoverText(std::string_view cwd, const L10n& l10n = L10n::shared());
};

namespace FolderDoorTarget {

/// Whether a door may ask the desktop to open `path`: an absolute path naming an existing directory now.
/// The path came from a hook payload or another program's logs, and opening a file can run a program.
[[nodiscard]] bool isOpenable(std::string_view path);

} // namespace FolderDoorTarget

} // namespace vidav
