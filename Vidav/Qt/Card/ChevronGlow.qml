// The disclosure chevron's two glows. A file of its own, loaded only on a scene graph with shaders and only
// once a glow shows: the effects module builds each glow's shaders as it is made, which the software scene
// graph, where no shader draws, would pay for nothing.
import QtQuick
import Qt5Compat.GraphicalEffects

Item {
    id: glows
    /// The chevron that glows.
    property Item chevron: null
    property color ink: "white"
    property real outerOpacity: 0
    property real innerOpacity: 0

    Glow {
        objectName: "outerGlow"
        anchors.fill: parent
        source: glows.chevron
        radius: 6
        color: glows.ink
        opacity: glows.outerOpacity
        visible: opacity > 0
    }
    Glow {
        objectName: "innerGlow"
        anchors.fill: parent
        source: glows.chevron
        radius: 3
        color: glows.ink
        opacity: glows.innerOpacity
        visible: opacity > 0
    }
}
