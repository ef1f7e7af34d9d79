// The needs-you glow's bar and its two shadows. A file of its own so that the effects module and the shaders
// its shadows build load the first time the glow shows, not while the panel starts.
import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

Item {
    id: root
    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software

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
    DropShadow {
        visible: root.shaded
        anchors.fill: glowBar
        source: glowBar
        color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.4)
        radius: 14
        samples: 29
        verticalOffset: 5
        transparentBorder: true
    }
    DropShadow {
        visible: root.shaded
        anchors.fill: glowBar
        source: glowBar
        color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.8)
        radius: 5
        samples: 11
        verticalOffset: 2
        transparentBorder: true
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
