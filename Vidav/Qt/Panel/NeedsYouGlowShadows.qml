// The needs-you glow's two shadows, cast by its bar. A file of its own, made only on a scene graph with
// shaders: the effects module builds the shadows' shaders as they are made, which the software scene graph,
// where no shader draws, would pay for nothing the first time the glow shows.
import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

Item {
    id: root
    /// The glow's bar, drawn only through its shadows.
    property Item bar: null

    DropShadow {
        anchors.fill: parent
        source: root.bar
        color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.4)
        radius: 14
        samples: 29
        verticalOffset: 5
        transparentBorder: true
    }
    DropShadow {
        anchors.fill: parent
        source: root.bar
        color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.8)
        radius: 5
        samples: 11
        verticalOffset: 2
        transparentBorder: true
    }
}
