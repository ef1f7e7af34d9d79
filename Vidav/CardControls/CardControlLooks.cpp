#include "Vidav/CardControls/CardControlLooks.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/SessionList/SessionRest.h"
#include "ZovirOrez/Theme/VidavTheme.h"

namespace vidav::CardControlLooks {

ControlForm form(bool visible, bool reservesSlot) {
    if (visible)
        return ControlForm::shown;
    return reservesSlot ? ControlForm::emptySeat : ControlForm::absent;
}

ControlForm dismissForm(bool isHovering, bool reservesSlot) {
    return form(isHovering, reservesSlot);
}

ControlForm archiveForm(bool isHovering, bool reservesSlot) {
    return form(isHovering, reservesSlot);
}

ThemeColor pointerInk(bool pointerInSeat) {
    return pointerInSeat ? VidavTheme::textPrimary : VidavTheme::textSecondary;
}

ControlForm priorityForm(bool isMarked, bool isHovering, bool reservesSlot) {
    return form(isMarked || isHovering, reservesSlot);
}

ThemeColor priorityInk(bool isMarked, bool pointerInSeat) {
    return isMarked ? VidavTheme::parked : pointerInk(pointerInSeat);
}

std::string_view priorityKey(bool isMarked) {
    return isMarked ? "unpark_session_menu" : "park_session_menu";
}

ControlForm groupArchiveForm(bool isHovering, bool hasIds) {
    return form(isHovering && hasIds, false);
}

ControlForm pinForm(bool isPinned, bool isHovering, bool alwaysVisible, bool reservesSlot) {
    return form(isPinned || isHovering || alwaysVisible, reservesSlot);
}

ThemeColor pinInk(bool isPinned, bool isHovering, bool compact, bool pointerInSeat) {
    if (isPinned || (compact && pointerInSeat))
        return VidavTheme::textPrimary;
    return isHovering ? VidavTheme::textSecondary : VidavTheme::textTertiary;
}

std::string_view pinSymbol(bool isPinned) {
    return isPinned ? "pin.fill" : "pin";
}

std::string_view pinKey(bool isPinned) {
    return isPinned ? "unpin" : "pin";
}

double pinPointSize(bool compact) {
    return compact ? 9 : 10;
}

std::optional<std::string> agoLine(const ArchivedRow& row, TimePoint now, const L10n& l10n) {
    if (!row.archivedAt)
        return std::nullopt;
    return l10n.format("archived_ago", {SessionRest::elapsedLabel(*row.archivedAt, now)});
}

} // namespace vidav::CardControlLooks
