// The provider's mark beside a usage meter: always the agent's own icon, never its mascot, so the meters keep
// their marks whatever creatures the cards grow.
import QtQuick

Image {
    property string provider: "claude"
    property real size: 12
    width: size
    height: size
    sourceSize: Qt.size(size * 2, size * 2)
    source: "image://cli-icon/" + provider + "/" + Math.round(size * 2)
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
