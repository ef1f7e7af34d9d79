// A symbol tinted by a shader. A file of its own, loaded only on a scene graph with shaders: the effects
// module builds the overlay's shaders as it is made, which the software scene graph, where no shader draws,
// would pay for nothing, and symbols sit in the rows made at start-up.
import QtQuick
import Qt5Compat.GraphicalEffects

Item {
    id: art
    property url source
    property color tint: "white"
    property real side: 9

    Image {
        id: image
        anchors.fill: parent
        visible: false
        smooth: true
        mipmap: true
        sourceSize: Qt.size(art.side * 3, art.side * 3)
        source: art.source
    }
    ColorOverlay {
        anchors.fill: image
        source: image
        color: art.tint
    }
}
