// The archived popover's shadow. A file of its own, loaded only on a scene graph with shaders and only once
// the popover shows: the effects module builds the shadow's shaders as it is made, which the software scene
// graph, where no shader draws, would pay for nothing, and the popover is made with the list at start-up.
import QtQuick
import Qt5Compat.GraphicalEffects

DropShadow {
    /// The popover's face.
    property Item face: null
    source: face
    radius: 5
    samples: 11
    horizontalOffset: 0
    verticalOffset: 2
    color: Qt.rgba(0, 0, 0, 0.38)
}
