// The door to the folder a Virare session was given: in the link-row style an outline and "ACCESS FOLDER", in
// the well style a bare outline. Every folder blank: nothing drawn and no room taken.
import QtQuick
import Vidav

Item {
    id: root
    property var folders: []
    /// "linkRow" or "well".
    property string style: "linkRow"
    readonly property var door: L10n.revision, CardWidgetStyle.virareDoor(folders)
    readonly property bool hovering: hover.hovered

    visible: door.shown
    implicitWidth: !door.shown ? 0 : style === "well" ? 22 : linkRow.implicitWidth
    implicitHeight: !door.shown ? 0 : style === "well" ? 22 : linkRow.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: root.door.spokenLabel
    Accessible.onPressAction: CardWidgetStyle.openFolder(root.door.destination)

    Row {
        id: linkRow
        objectName: "virareLinkRow"
        visible: root.style === "linkRow"
        spacing: 6
        FolderOutline {
            width: 14
            height: 14
            ink: VidavTheme.textTertiary
            lineWidth: 1.6
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "virareDoorText"
            text: (L10n.revision, CardWidgetStyle.keyLabel(L10n.text("virare_access_folder")))
            textFormat: Text.PlainText
            font.family: VidavTheme.font("chip").family
            font.pixelSize: VidavTheme.font("chip").pixelSize
            font.weight: VidavTheme.font("chip").weight
            font.letterSpacing: 0.88
            color: root.hovering ? VidavTheme.textSecondary : VidavTheme.textTertiary
            Behavior on color { ColorAnimation { duration: NotchAnimations.duration("micro") } }
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    FolderOutline {
        visible: root.style === "well"
        width: 13
        height: 13
        x: (22 - 13) / 2
        y: (22 - 13) / 2
        ink: VidavTheme.textSecondary
        lineWidth: 1.7
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: CardWidgetStyle.openFolder(root.door.destination) }
}
