// A lit key lamp's glow. A file of its own, loaded only on a scene graph with shaders and only once a lamp
// is lit: the effects module builds the shadow's shaders as it is made, which the software scene graph,
// where no shader draws, would pay for nothing.
import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

DropShadow {
    objectName: "lampGlow"
    /// The lamp's dot.
    property Item dot: null
    property color ink: VidavTheme.done
    source: dot
    horizontalOffset: 0
    verticalOffset: 0
    radius: CardWidgetStyle.key.glowRadius
    samples: 2 * Math.ceil(CardWidgetStyle.key.glowRadius) + 1
    color: Qt.rgba(ink.r, ink.g, ink.b, CardWidgetStyle.key.glowOpacity)
}
