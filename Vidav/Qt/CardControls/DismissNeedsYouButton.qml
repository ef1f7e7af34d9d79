// Takes the card out of the needs-you state; shown while the card is hovered. Its tooltip and its spoken
// label are two texts even where they read the same.
import QtQuick
import Vidav

CardControlSeat {
    property bool isHovering: false
    property bool reservesSlot: true

    form: CardControlStyle.dismissForm(isHovering, reservesSlot)
    symbol: "xmark"
    ink: CardControlStyle.pointerInk(pointerInSeat)
    label: (L10n.revision, L10n.text("dismiss_needs_you_menu"))
    tooltip: (L10n.revision, L10n.text("dismiss_needs_you_tooltip"))
}
