// One archived card: its title (cut in the middle), how long ago it was archived, Restore and Remove.
import QtQuick
import Vidav

Item {
    id: root
    property string title
    property string ago
    property bool reduceMotion: false
    signal restore()
    signal remove()

    implicitHeight: Math.max(texts.implicitHeight, restoreSeat.implicitHeight) + 10
    Accessible.role: Accessible.Grouping
    Accessible.name: root.title

    Column {
        id: texts
        x: 4
        width: parent.width - 8 - 4 - 6 - restoreSeat.width - 6 - removeSeat.width
        spacing: 1
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "rowTitle"
            width: parent.width
            text: root.title
            font: VidavTheme.font("cardTitle")
            color: VidavTheme.textPrimary
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Text {
            objectName: "rowAgo"
            visible: root.ago !== ""
            width: parent.width
            text: root.ago
            font: VidavTheme.font("caption")
            color: VidavTheme.textTertiary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    ArchivedRowSeat {
        id: restoreSeat
        objectName: "restoreSeat"
        anchors.right: removeSeat.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        glyph: "arrow.counterclockwise"
        label: (L10n.revision, L10n.text("archived_restore"))
        value: root.title
        reduceMotion: root.reduceMotion
        onActivated: root.restore()
    }
    ArchivedRowSeat {
        id: removeSeat
        objectName: "removeSeat"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        glyph: "xmark"
        label: (L10n.revision, L10n.text("archived_remove"))
        value: root.title
        reduceMotion: root.reduceMotion
        onActivated: root.remove()
    }
}
