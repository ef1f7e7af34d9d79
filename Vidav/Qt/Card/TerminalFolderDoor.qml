// The rail's folder door: a folder outline that brightens as the pointer nears it and opens the session's
// working directory when it is an existing folder.
import QtQuick
import Vidav

Item {
    id: root
    property string cwd
    property bool cardHovering: false
    property real iconSide: CardWidgetStyle.door.iconSide
    property real seatWidth: CardWidgetStyle.door.seatWidth
    readonly property bool pointerInSeat: hover.hovered
    readonly property string hoverText: L10n.revision, CardWidgetStyle.doorHoverText(cwd)

    implicitWidth: seatWidth
    implicitHeight: iconSide
    Accessible.role: Accessible.Button
    Accessible.name: root.hoverText
    Accessible.onPressAction: CardWidgetStyle.openFolder(root.cwd)

    FolderOutline {
        objectName: "doorOutline"
        width: root.iconSide
        height: root.iconSide
        anchors.centerIn: parent
        ink: VidavTheme[CardWidgetStyle.doorInk(root.pointerInSeat, root.cardHovering)]
        lineWidth: CardWidgetStyle.door.lineWidth
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: CardWidgetStyle.openFolder(root.cwd) }
}
