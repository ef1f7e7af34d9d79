// The shimmering working label: the text, and over it a light band masked by the same text, sweeping across
// every 2.5 s. With no label it draws nothing and takes no room; a still pose leaves the band left of the
// text, so the label shows plain.
import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

Item {
    id: root
    /// The text; undefined (or null) for none.
    property var label: undefined
    property real fontSize: 11
    property bool bright: false
    property color color: VidavTheme.textSecondary
    /// Seconds since the reference date of the decoration clock's current frame.
    property real time: 0
    property bool still: true

    readonly property bool hasLabel: label !== undefined && label !== null
    readonly property var band: CardWidgetStyle.typingBand(bright)
    readonly property real bandOffset: CardWidgetStyle.typingBandOffset(time, still, bright)

    visible: hasLabel
    implicitWidth: hasLabel ? text.implicitWidth : 0
    implicitHeight: hasLabel ? text.implicitHeight : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: hasLabel ? String(label) : ""

    Text {
        id: text
        objectName: "typingText"
        text: root.hasLabel ? String(root.label) : ""
        textFormat: Text.PlainText
        font.pixelSize: root.fontSize
        color: root.color
        wrapMode: Text.NoWrap
        maximumLineCount: 1
    }
    Item {
        id: bandLayer
        width: text.width
        height: text.height
        visible: false
        Rectangle {
            objectName: "typingBand"
            x: root.bandOffset
            width: root.band.width
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                GradientStop { position: root.band.shoulder; color: Qt.rgba(1, 1, 1, root.band.edgeOpacity) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, root.band.peakOpacity) }
                GradientStop { position: 1 - root.band.shoulder; color: Qt.rgba(1, 1, 1, root.band.edgeOpacity) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
        }
    }
    OpacityMask {
        objectName: "typingShimmer"
        anchors.fill: text
        source: bandLayer
        maskSource: text
        // At rest the band stands wholly left of the text: nothing to draw.
        visible: root.hasLabel && !root.still
    }
}
