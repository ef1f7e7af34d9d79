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

    ShapePath {
        strokeColor: root.ink
        strokeWidth: root.lineWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        PathSvg { path: CardWidgetStyle.folderOutlinePath(0, 0, root.width, root.height) }
    }
}
