// The one-line notice after a single card was archived: "Archived · Undo". The Undo link takes keyboard focus
// and draws its own 2 pt ring 3 pt outside itself while focused.
import QtQuick
import Vidav

Item {
    id: root
    signal undo()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 24

    Row {
        id: row
        x: 14
        height: parent.height

        Text {
            objectName: "noticeText"
            text: (L10n.revision, L10n.text("archive_undo_notice"))
            font: VidavTheme.font("caption")
            color: VidavTheme.textSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: " \u00B7 "
            font: VidavTheme.font("caption")
            color: VidavTheme.textSecondary
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        Item {
            id: link
            objectName: "undoLink"
            width: linkText.implicitWidth + 12
            height: 24
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: linkText.text
            Accessible.onPressAction: root.undo()
            Keys.onReturnPressed: root.undo()
            Keys.onEnterPressed: root.undo()
            Keys.onSpacePressed: root.undo()

            Text {
                id: linkText
                x: 6
                text: (L10n.revision, L10n.text("archive_undo_action"))
                font: VidavTheme.font("caption")
                // Underlined in its own ink; the theme's font carries no underline of its own.
                Component.onCompleted: font.underline = true
                color: VidavTheme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                objectName: "undoFocusRing"
                x: -3
                y: -3
                width: parent.width + 6
                height: parent.height + 6
                radius: 4
                color: "transparent"
                border.width: 2
                border.color: link.activeFocus ? VidavTheme.focusRing : "transparent"
                Accessible.ignored: true
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.undo()
            }
        }
    }
}
