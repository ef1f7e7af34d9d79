// The folder outline the doors stroke, centred in the item on its 24-unit grid.
import QtQuick
import QtQuick.Shapes
import Vidav

Shape {
    id: root
    property color ink: VidavTheme.textTertiary
    property real lineWidth: 1.5

    antialiasing: true
    Accessible.ignored: true
    // On the software scene graph a shape is a render node, which Qt draws with no clip at all once it lies
    // wholly outside its clip (a card the list cuts off, under the panel's foot rows): drawn into a layer of
    // its own, it reaches the screen as an image, clipped as any other.
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
    layer.smooth: true

    ShapePath {
        strokeColor: root.ink
        strokeWidth: root.lineWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        PathSvg { path: CardWidgetStyle.folderOutlinePath(0, 0, root.width, root.height) }
    }
}
