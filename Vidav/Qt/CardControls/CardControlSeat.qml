// One small control of a card or header in its 16 × 16 seat. Shown, the whole seat takes clicks; as an
// empty seat it keeps its room but takes no clicks and says nothing to assistive technologies; absent, it
// takes no room at all. Which form, ink and texts is the caller's (CardControlStyle's) decision.
import QtQuick
import Vidav

Item {
    id: root
    /// "shown", "emptySeat" or "absent".
    property string form: "shown"
    /// A symbol of ours, or "" to draw `glyphText` instead.
    property string symbol
    property string glyphText
    property font glyphFont: VidavTheme.font("groupHeader")
    property real symbolSide: 10
    property real side: CardControlStyle.measures.seatSide
    property color ink: VidavTheme.textSecondary
    /// The accessibility label; the tooltip says the same unless told otherwise.
    property string label
    property string tooltip: label
    /// The panel's tooltip centre; none draws no tooltip.
    property PanelTooltips tooltips: null
    readonly property bool shown: form === "shown"
    readonly property bool pointerInSeat: shown && seatHover.hovered
    signal activated()

    visible: form !== "absent"
    implicitWidth: side
    implicitHeight: side
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.description: root.tooltip !== root.label ? root.tooltip : ""
    Accessible.ignored: !root.shown
    Accessible.onPressAction: if (root.shown) root.activated()

    TintedSymbol {
        objectName: "controlSymbol"
        visible: root.shown && root.symbol !== ""
        symbol: root.symbol
        tint: root.ink
        side: root.symbolSide
        anchors.centerIn: parent
    }
    Text {
        objectName: "controlGlyph"
        visible: root.shown && root.symbol === ""
        text: root.glyphText
        font: root.glyphFont
        color: root.ink
        anchors.centerIn: parent
        Accessible.ignored: true
    }
    HoverHandler {
        id: seatHover
        enabled: root.shown
        onHoveredChanged: {
            if (root.tooltips !== null && root.tooltip !== "")
                root.tooltips.hover("control:" + root.objectName + ":" + root.tooltip, root.tooltip,
                                    root.mapToItem(null, 0, 0, root.width, root.height), hovered)
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.shown
        onClicked: root.activated()
    }
}
