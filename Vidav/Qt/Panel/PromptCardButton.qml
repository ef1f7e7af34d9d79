// One action of a prompt card: a rounded button with a label, filled or outlined.
import QtQuick
import Vidav

Rectangle {
    id: button
    property string label: ""
    /// The fill; transparent gives an outlined button.
    property color fill: "transparent"
    property color ink: VidavTheme.textPrimary
    signal clicked()

    implicitWidth: text.implicitWidth + 20
    implicitHeight: 26
    radius: 7
    color: !enabled ? Qt.rgba(1, 1, 1, 0.04) : area.containsMouse ? Qt.lighter(fill, 1.15) : fill
    border.width: fill.a === 0 ? 1 : 0
    border.color: VidavTheme.cardEdge
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()

    Text {
        id: text
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.label
        color: button.ink
        font.pixelSize: 11
        font.bold: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
