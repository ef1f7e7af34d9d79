// The dot before a key's label: "lit" a glowing dot, "ring" an outlined one, "none" nothing and no room.
import QtQuick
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
    // Made the first time the lamp is lit, and kept: with shaders only (Qt's effects draw nothing on the
    // software scene graph, yet build their shaders as they are made).
    ShaderEffectLoader {
        anchors.fill: dot
        visible: root.kind === "lit"
        wanted: root.kind === "lit"
        source: "LampGlow.qml"
        onLoaded: {
            item.dot = dot
            item.ink = Qt.binding(() => root.color)
        }
    }
}
