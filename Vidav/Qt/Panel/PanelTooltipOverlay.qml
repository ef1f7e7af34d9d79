// The panel's one tooltip bubble, drawn over the whole panel; it takes no hits. Where it goes is the centre's
// decision (bubbleCenter); this file only draws it.
import QtQuick
import Vidav

Item {
    id: overlay
    /// The panel's tooltip centre; without one nothing is drawn.
    property PanelTooltips center: null
    /// A subtree that shows no bubbles sets this false; the centre still tracks hovers.
    property bool tooltipsActive: true
    property bool reduceMotion: false
    /// The bubble's last measured size; zero until it has been laid out once.
    property size measured: Qt.size(0, 0)
    readonly property bool showing: tooltipsActive && center !== null && center.shown

    anchors.fill: parent
    enabled: false

    Item {
        id: bubble
        objectName: "tooltipBubble"
        visible: overlay.showing
        width: label.implicitWidth + 18
        height: label.implicitHeight + 10
        onWidthChanged: overlay.measured = Qt.size(width, height)
        onHeightChanged: overlay.measured = Qt.size(width, height)
        Component.onCompleted: overlay.measured = Qt.size(width, height)

        readonly property point centre: overlay.center
                                        ? overlay.center.bubbleCenter(overlay.center.anchor, Qt.size(width, height),
                                                                      Qt.size(overlay.width, overlay.height))
                                        : Qt.point(0, 0)
        x: centre.x - width / 2
        y: centre.y - height / 2
        opacity: overlay.measured.width === 0 && overlay.measured.height === 0 ? 0 : 1
        Behavior on opacity {
            enabled: !overlay.reduceMotion
            NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
        }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.38)
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: overlay.center ? overlay.center.face : "transparent"
            border.width: 1
            border.color: overlay.center ? overlay.center.edge : "transparent"
        }
        Text {
            id: label
            x: 9
            y: 5
            // Texts come from sessions' data: never read as markup.
            textFormat: Text.PlainText
            text: overlay.center ? overlay.center.text : ""
            color: overlay.center ? overlay.center.ink : "transparent"
            font.pixelSize: 11
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.NoWrap
        }
    }
}
