import QtQuick
import Vidav

/// A row of the About page that opens something: its title, room, and a chevron; the whole row is the
/// click target, with the pointing hand over it.
Item {
    id: row
    property string title
    signal activated()
    width: parent ? parent.width : 0
    height: Math.max(label.height, 20)
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: row.activated()

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: row.title
        color: VidavTheme.textPrimary
    }
    Image {
        id: chevron
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 11
        height: 11
        sourceSize: Qt.size(22, 22)
        source: "qrc:/symbols/chevron.right.svg"
        opacity: 0.55
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }
}
