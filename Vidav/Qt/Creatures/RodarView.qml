// Stand-in for the Vodav painter until it lands: a plain square, orange in the classic skin and blue in the
// starlight one, with the painter's agreed properties.
import QtQuick

Item {
    id: rodar
    property string status: "idle"
    property real size: 20
    property bool atEase: false
    property string skin: "classic"
    property real speed: 1.0
    property bool animationsActive: true
    property int animationEpoch: 0
    property var staticTime: undefined
    property real atEaseSeed: 0
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        anchors.margins: rodar.size / 8
        color: rodar.skin === "starlight" ? "#3a6df0" : "#e8743b"
        border.color: rodar.atEase ? "white" : "transparent"
    }
}
