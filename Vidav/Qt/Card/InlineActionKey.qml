// One key of a card's inline permission block: a plain rounded fill with an inner white rim. A key that is
// not enabled is dimmed and ignores clicks.
import QtQuick
import Vidav

Item {
    id: key
    /// One entry of `InlinePermissionModel.keys`.
    property var face: ({ title: "", fill: "surfaceHover", enabled: true, fontSize: 10, fillOpacity: 1,
                          rimOpacity: 0.25, opacity: 1 })
    readonly property string title: face.title
    property color ink: "white"

    signal pressed()

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 10
    opacity: face.opacity
    enabled: face.enabled

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (key.enabled) key.pressed()

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: VidavTheme[key.face.fill]
        opacity: key.face.fillOpacity
    }
    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, key.face.rimOpacity)
    }
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: key.title
        color: key.ink
        font: VidavTheme.fontOfSize(key.face.fontSize, Font.DemiBold)
    }
    MouseArea {
        anchors.fill: parent
        enabled: key.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: key.pressed()
    }
}
