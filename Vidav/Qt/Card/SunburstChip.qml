// The Claude agent's sunburst mark as a template glyph: filled in `tint`, scaled by the smaller side of the
// item and drawn from its top-left corner.
import QtQuick
import QtQuick.Shapes
import Vidav

Shape {
    id: root
    property color tint: VidavTheme.textTertiary

    implicitWidth: 9.5
    implicitHeight: 9.5
    antialiasing: true
    Accessible.ignored: true
    // Clipped with the list on the software scene graph only as an image, as FolderOutline says.
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
    layer.smooth: true

    ShapePath {
        strokeWidth: -1
        fillColor: root.tint
        fillRule: ShapePath.WindingFill
        PathSvg { path: CardWidgetStyle.sunburstPath(0, 0, root.width, root.height) }
    }
}
