// The dot before a key's label: "lit" a glowing dot, "ring" an outlined one, "none" nothing and no room.
import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

Item {
    id: root
    /// "lit", "ring" or "none".
    property string kind: "none"
    property color color: VidavTheme.done

    visible: kind !== "none"
    implicitWidth: visible ? CardWidgetStyle.key.lampSide : 0
    implicitHeight: visible ? CardWidgetStyle.key.lampSide : 0
    Accessible.ignored: true

    Rectangle {
        id: dot
        objectName: "lampDot"
        anchors.fill: parent
        radius: width / 2
        color: root.kind === "lit" ? root.color : "transparent"
        border.width: root.kind === "ring" ? CardWidgetStyle.key.ringLineWidth : 0
        border.color: root.color
    }
    DropShadow {
        objectName: "lampGlow"
        visible: root.kind === "lit"
        anchors.fill: dot
        source: dot
        horizontalOffset: 0
        verticalOffset: 0
        radius: CardWidgetStyle.key.glowRadius
        samples: 2 * Math.ceil(CardWidgetStyle.key.glowRadius) + 1
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, CardWidgetStyle.key.glowOpacity)
    }
}
