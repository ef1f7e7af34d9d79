// Marks the card as priority or takes the mark away: a "!" shown while the card is hovered, and always on a
// marked card, in the parked ink while marked.
import QtQuick
import Vidav

CardControlSeat {
    property bool isMarked: false
    property bool isHovering: false
    property bool reservesSlot: true

    form: CardControlStyle.priorityForm(isMarked, isHovering, reservesSlot)
    glyphText: "!"
    ink: CardControlStyle.priorityInk(isMarked, pointerInSeat)
    label: (L10n.revision, L10n.text(CardControlStyle.priorityKey(isMarked)))
}
