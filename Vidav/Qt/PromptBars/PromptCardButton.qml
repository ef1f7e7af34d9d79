// One key of a prompt plate: a rounded button with a label and, when a global shortcut does the same, its
// keys in a dimmer ink; filled or outlined.
import QtQuick
import Vidav

Rectangle {
    id: button
    property string label: ""
    /// The shortcut's keys ("Ctrl+Alt+Y"); empty for none.
    property string hint: ""
    /// The fill; transparent gives an outlined button.
    property color fill: "transparent"
    property color ink: VidavTheme.textPrimary
    signal clicked()

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 26
    radius: 7
    color: !enabled ? Qt.rgba(1, 1, 1, 0.04) : area.containsMouse ? Qt.lighter(fill, 1.15) : fill
    border.width: fill.a === 0 ? 1 : 0
    border.color: VidavTheme.cardEdge
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: button.label
            color: button.ink
            font.family: VidavTheme.font("chip").family
            font.pixelSize: VidavTheme.font("chip").pixelSize
            font.weight: VidavTheme.font("chip").weight
            font.letterSpacing: CardWidgetStyle.key.letterSpacing
        }
        Text {
            objectName: "keyHint"
            anchors.verticalCenter: parent.verticalCenter
            visible: button.hint !== ""
            textFormat: Text.PlainText
            text: button.hint
            color: button.ink
            opacity: 0.55
            font.pixelSize: 8
            font.weight: Font.Medium
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
