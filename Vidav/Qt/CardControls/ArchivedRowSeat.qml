// One icon button of an archived row, 20 × 20, with a hover plate that eases in unless motion is reduced.
import QtQuick
import Vidav

Item {
    id: root
    property string glyph
    property string label
    property string value
    property bool reduceMotion: false
    readonly property bool hovering: seatHover.hovered
    signal activated()

    implicitWidth: CardControlStyle.measures.rowSeatSide
    implicitHeight: CardControlStyle.measures.rowSeatSide
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.description: root.value
    Accessible.onPressAction: root.activated()

    Rectangle {
        objectName: "seatPlate"
        anchors.fill: parent
        radius: 5
        color: VidavTheme.surfaceHover
        opacity: root.hovering ? 1 : 0
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }
    TintedSymbol {
        symbol: root.glyph
        side: 10
        tint: root.hovering ? VidavTheme.textPrimary : VidavTheme.textSecondary
        anchors.centerIn: parent
    }
    HoverHandler { id: seatHover }
    MouseArea {
        anchors.fill: parent
        onClicked: root.activated()
    }
}
