// The archived door: the archived-sessions popover in a popup under the archived button, open while the chip
// row's model says so; a click outside or its last row leaving closes it. A file of its own, made the first
// time the door opens: Qt Quick Controls, which the popup needs, load with the first file that imports them,
// and the chip row is made as the panel starts.
import QtQuick
import QtQuick.Controls
import Vidav

Item {
    id: root
    /// The chip row's model (`ChipRowModel`).
    property QtObject model: null
    /// Whether the row is shown; a hidden row's door stays shut.
    property bool shown: false
    property bool reduceMotion: false
    /// How far below the row's top the open door reaches; 0 while it is closed.
    readonly property real reach: door.opened ? door.y + door.height : 0

    Popup {
        id: door
        objectName: "archivedDoor"
        readonly property rect anchorRect: root.model && root.model.doorAnchor.width > 0
                                           ? root.model.doorAnchor : Qt.rect(0, 0, root.width, root.height)
        visible: root.shown && root.model !== null && root.model.doorOpen
        padding: 0
        width: 260
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        x: Math.max(0, Math.min(root.width - width, anchorRect.x + anchorRect.width / 2 - width / 2))
        y: anchorRect.y + anchorRect.height + 4
        background: null
        contentItem: ArchivedSessionsPopover {
            rows: root.model ? root.model.archived : null
            reduceMotion: root.reduceMotion
            onLastRowLeft: root.model.closeDoor()
        }
        onClosed: if (root.model && root.model.doorOpen) root.model.closeDoor()
    }
}
