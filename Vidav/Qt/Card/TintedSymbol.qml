// One of our white symbols (qrc:/symbols/<name>.svg) or any image drawn as a template in one colour.
import QtQuick
import Vidav

Item {
    id: root
    /// A symbol's name; ignored when `source` is set.
    property string symbol
    property url source
    property color tint: "white"
    property real side: 9

    readonly property url shownSource: root.source.toString() !== ""
                                       ? root.source
                                       : root.symbol !== "" ? "qrc:/symbols/" + root.symbol + ".svg" : ""
    // The software scene graph has no shaders: there the image is tinted once, on the processor. Until the
    // window's scene graph has started the graph is not known (an item made before the window first shows),
    // and the shader's file waits for it.
    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software
        && GraphicsInfo.api !== GraphicsInfo.Unknown

    implicitWidth: side
    implicitHeight: side

    // Only the drawing this scene graph can show is made: a symbol sits in every row, most of them hidden,
    // and the effect the other graph needs is several items of its own.
    Loader {
        anchors.fill: parent
        active: root.shaded
        source: "ShadedSymbolArt.qml"
        onLoaded: {
            item.source = Qt.binding(() => root.shownSource)
            item.tint = Qt.binding(() => root.tint)
            item.side = Qt.binding(() => root.side)
        }
    }
    Loader {
        anchors.fill: parent
        active: !root.shaded
        sourceComponent: tintedArt
    }
    Component {
        id: tintedArt
        TintedImage {
            objectName: "tintedImage"
            source: root.shownSource
            tint: root.tint
        }
    }
}
