// The shimmering working label: the text, and over it a light band masked by the same text, sweeping across
// every 2.5 s. With no label it draws nothing and takes no room; a still pose leaves the band left of the
// text, so the label shows plain.
import QtQuick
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
    implicitWidth: hasLabel ? ink.implicitWidth : 0
    implicitHeight: hasLabel ? ink.implicitHeight : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: hasLabel ? String(label) : ""

    Text {
        id: ink
        objectName: "typingText"
        text: root.hasLabel ? String(root.label) : ""
        textFormat: Text.PlainText
        font.pixelSize: root.fontSize
        color: root.color
        wrapMode: Text.NoWrap
        maximumLineCount: 1
    }
    // The band is a gradient over the text's own alpha whose two ends move with the clock. The text's
    // coverage is drawn once into a texture and kept; a frame only moves the gradient's ends, so each pulse
    // frame redraws the window once. (A band item moving inside a masked layer re-rendered the layer on every
    // frame and asked the window for a second frame after each.)
    Item {
        objectName: "typingShimmer"
        anchors.fill: ink
        property point start: Qt.point(root.bandOffset, 0)
        property point end: Qt.point(root.bandOffset + root.band.width, 0)
        // At rest the band stands wholly left of the text: nothing to draw.
        visible: root.hasLabel && !root.still && GraphicsInfo.api !== GraphicsInfo.Software
        // Made the first time the band moves, and kept: with shaders only (Qt's effects draw nothing on the
        // software scene graph, yet build their shaders as they are made).
        ShaderEffectLoader {
            id: shimmer
            anchors.fill: parent
            wanted: parent.visible
            source: "TypingShimmerArt.qml"
            onLoaded: {
                item.ink = ink
                item.band = Qt.binding(() => root.band)
                item.start = Qt.binding(() => shimmer.parent.start)
                item.end = Qt.binding(() => shimmer.parent.end)
            }
        }
    }
    // Without shaders (the software scene graph) the band is lighter copies of the text seen through windows
    // that move with it: the whole band at the shoulders' opacity, and its middle brought up to the peak's.
    // Each pulse frame repaints only the windows' old and new places.
    BandWindow {
        objectName: "typingShimmerWindow"
        // Halfway up the ramps from nothing to the shoulders.
        from: root.band.shoulder / 2
        to: 1 - root.band.shoulder / 2
        opacity: root.band.edgeOpacity
    }
    BandWindow {
        from: root.band.shoulder
        to: 1 - root.band.shoulder
        // Over the shoulders' copy: together they reach the peak's opacity.
        opacity: (root.band.peakOpacity - root.band.edgeOpacity) / (1 - root.band.edgeOpacity)
    }

    /// The part of the band from `from` to `to` (fractions of its width): the text in white, seen through it.
    component BandWindow: Item {
        property real from: 0
        property real to: 1
        visible: root.hasLabel && !root.still && GraphicsInfo.api === GraphicsInfo.Software
        x: root.bandOffset + root.band.width * from
        width: root.band.width * (to - from)
        height: ink.height
        clip: true
        Text {
            x: -parent.x
            text: ink.text
            textFormat: Text.PlainText
            font: ink.font
            color: "white"
            wrapMode: Text.NoWrap
            maximumLineCount: 1
        }
    }
}
