// The needs-you glow's bar and its two shadows. A file of its own, loaded the first time the glow shows, not
// while the panel starts; the shadows (NeedsYouGlowShadows.qml) only where shaders draw.
import QtQuick
import Vidav

Item {
    id: root
    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software
        && GraphicsInfo.api !== GraphicsInfo.Unknown

    Rectangle {
        id: glowBar
        anchors.fill: parent
        radius: 2
        visible: false
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.3; color: VidavTheme.needsYou }
            GradientStop { position: 0.7; color: VidavTheme.needsYou }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Loader {
        anchors.fill: glowBar
        active: root.shaded
        source: "NeedsYouGlowShadows.qml"
        onLoaded: item.bar = glowBar
    }
    // Without shaders (the software scene graph) the shadows are strips of the bar, fading as they go down
    // the shadows' depth: the same amber falling off below the band, drawn by the processor at no cost.
    Repeater {
        model: root.shaded ? 0 : 10
        Rectangle {
            required property int index
            x: 0
            y: glowBar.y + index * 1.5
            width: glowBar.width
            height: 2
            radius: 1
            opacity: 0.8 * Math.pow(1 - index / 10, 2)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.3; color: VidavTheme.needsYou }
                GradientStop { position: 0.7; color: VidavTheme.needsYou }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }
}
