// The seat of a card's rename popover, filling the card so the popover hangs from the card's bottom edge. A
// file of its own, made when a rename is first asked for: Qt Quick Controls, which the popover needs, load
// with the first file that names it, and cards are made as the panel starts.
import QtQuick
import Vidav

Item {
    id: seat
    /// The card's rename model; none until the card hands it over.
    property QtObject model: null

    RenamePopover {
        objectName: "renamePopover"
        model: seat.model
    }
}
