// A soft glow around a rounded box. The glow itself, RoundedGlowArt, is made only on a scene graph with
// shaders and only the first time this shows, then kept: the effects module builds its shaders as each effect
// is made, and on the software scene graph it draws nothing, so start-up there would pay for nothing.
import QtQuick

Item {
    id: root
    property real glowRadius: 0
    property real spread: 0
    property real cornerRadius: glowRadius
    property color color: "white"

    ShaderEffectLoader {
        anchors.fill: parent
        wanted: root.visible
        source: "RoundedGlowArt.qml"
        onLoaded: {
            item.glowRadius = Qt.binding(() => root.glowRadius)
            item.spread = Qt.binding(() => root.spread)
            item.cornerRadius = Qt.binding(() => root.cornerRadius)
            item.color = Qt.binding(() => root.color)
        }
    }
}
