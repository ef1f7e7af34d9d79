// Stand-in for the species painter until it lands: a plain square whose colour tells the species and the scene
// apart, with the painter's agreed properties.
import QtQuick

Item {
    id: creature
    property string speciesId: ""
    property string status: "idle"
    property real size: 20
    property bool atEase: false
    property real speed: 1.0
    property bool animationsActive: true
    property int animationEpoch: 0
    property var staticTime: undefined
    property real atEaseSeed: 0
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        anchors.margins: creature.size / 8
        color: Qt.hsla((Qt.md5(creature.speciesId).charCodeAt(0) % 16) / 16, 0.6,
                       creature.status === "waiting" || creature.status === "asking" ? 0.6 : 0.45, 1)
        border.color: creature.atEase ? "white" : "transparent"
    }
}
