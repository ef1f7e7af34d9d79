// The typing band's gradient over the text's alpha. A file of its own, loaded only on a scene graph with
// shaders and only once the band first moves: the effects module builds the gradient's shaders as it is made,
// which the software scene graph, where no shader draws, would pay for nothing.
import QtQuick
import Qt5Compat.GraphicalEffects

LinearGradient {
    id: art
    /// The text whose alpha the band lights.
    property Item ink: null
    /// The TypingIndicatorBand's figures.
    property var band: null
    readonly property real shoulder: band ? band.shoulder : 0.25
    readonly property real edgeOpacity: band ? band.edgeOpacity : 0
    readonly property real peakOpacity: band ? band.peakOpacity : 0
    source: ink
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
        GradientStop { position: art.shoulder; color: Qt.rgba(1, 1, 1, art.edgeOpacity) }
        GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, art.peakOpacity) }
        GradientStop { position: 1 - art.shoulder; color: Qt.rgba(1, 1, 1, art.edgeOpacity) }
        GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
    }
}
