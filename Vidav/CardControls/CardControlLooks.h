// What the card's small controls show: whether each is drawn, holds an empty seat or takes no room, its
// glyph, its ink and its texts (localisation keys), and the archived list's age line. The views only lay
// these out.
#pragma once

#include "Vidav/Card/ArchivedRow.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

class L10n;

namespace CardControlLooks {

/// Every control sits in a 16 × 16 pt seat whose whole rectangle takes clicks.
inline constexpr double seatSide = 16;
/// The archived list's row buttons are larger.
inline constexpr double rowSeatSide = 20;

enum class ControlForm {
    shown,
    /// An empty seat that keeps the neighbours in place: no clicks, nothing for assistive technologies.
    emptySeat,
    /// Nothing at all, taking no room.
    absent,
};

ControlForm form(bool visible, bool reservesSlot);

/// The dismiss-from-needs-you and the card's archive button show while the card is hovered and brighten
/// under the pointer.
ControlForm dismissForm(bool isHovering, bool reservesSlot);
ControlForm archiveForm(bool isHovering, bool reservesSlot);
ThemeColor pointerInk(bool pointerInSeat);

/// The priority toggle also shows, without hover, on a marked card.
ControlForm priorityForm(bool isMarked, bool isHovering, bool reservesSlot);
ThemeColor priorityInk(bool isMarked, bool pointerInSeat);
std::string_view priorityKey(bool isMarked);

/// The group header's archive button never keeps a seat and needs ids to archive.
ControlForm groupArchiveForm(bool isHovering, bool hasIds);

/// The pin button of group headers and, compact, of cards.
ControlForm pinForm(bool isPinned, bool isHovering, bool alwaysVisible, bool reservesSlot);
ThemeColor pinInk(bool isPinned, bool isHovering, bool compact, bool pointerInSeat);
std::string_view pinSymbol(bool isPinned);
std::string_view pinKey(bool isPinned);
double pinPointSize(bool compact);

/// "Archived <age> ago"; absent for a row without an archive time.
std::optional<std::string> agoLine(const ArchivedRow& row, TimePoint now, const L10n& l10n);

} // namespace CardControlLooks
} // namespace vidav
