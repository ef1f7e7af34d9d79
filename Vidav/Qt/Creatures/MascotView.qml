// The mascot of a card or of the zidize. Stand-in for the creatures: the agent's mark at the asked size.
import QtQuick

Image {
    property string agent: "claude"
    property real size: 20
    width: size
    height: size
    sourceSize: Qt.size(size * 2, size * 2)
    source: "image://cli-icon/" + agent + "/" + Math.round(size * 2)
    fillMode: Image.PreserveAspectFit
    smooth: true
    cache: false
}
