// Archives the card; shown while the card is hovered, brightening under the pointer.
import QtQuick
import Vidav

CardControlSeat {
    property bool isHovering: false
    property bool reservesSlot: true

    form: CardControlStyle.archiveForm(isHovering, reservesSlot)
    symbol: "archivebox"
    ink: CardControlStyle.pointerInk(pointerInSeat)
    label: (L10n.revision, L10n.text("archive_session_menu"))
}
