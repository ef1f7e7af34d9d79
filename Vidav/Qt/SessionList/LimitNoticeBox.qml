// The notice above the list while sessions stand at their usage limit: a warning tile, the heading and the
// stalls' shared sentence. Pressing the notice narrows the list to those sessions (or widens it again); the
// cross hides the notice until a new stall.
import QtQuick
import Vidav

Item {
    id: box
    objectName: "limitNotice"
    property string title
    property string sentence
    property string spoken
    property bool isFiltering: false
    /// The panel's tooltip centre; no tooltips without one.
    property QtObject tooltips: null
    signal toggled()
    signal dismissed()

    readonly property color pressedRing: Qt.rgba(
        VidavTheme.hairlineCrisp.r * VidavTheme.hairlineCrisp.a + VidavTheme.plateEdge.r * (1 - VidavTheme.hairlineCrisp.a),
        VidavTheme.hairlineCrisp.g * VidavTheme.hairlineCrisp.a + VidavTheme.plateEdge.g * (1 - VidavTheme.hairlineCrisp.a),
        VidavTheme.hairlineCrisp.b * VidavTheme.hairlineCrisp.a + VidavTheme.plateEdge.b * (1 - VidavTheme.hairlineCrisp.a), 1)
    readonly property color pressedFill: Qt.rgba(0.78 * VidavTheme.wellWarm.r + 0.22 * VidavTheme.panelBottom.r,
                                                 0.78 * VidavTheme.wellWarm.g + 0.22 * VidavTheme.panelBottom.g,
                                                 0.78 * VidavTheme.wellWarm.b + 0.22 * VidavTheme.panelBottom.b, 1)

    implicitHeight: Math.max(22, lines.implicitHeight) + 20

    RoundedGlow {
        anchors.fill: face
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        glowRadius: 5
        spread: 0
        cornerRadius: face.radius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.38)
    }
    Rectangle {
        id: face
        objectName: "limitNoticeFace"
        anchors.fill: parent
        radius: 12
        color: box.isFiltering ? box.pressedFill : VidavTheme.wellWarm
        border.width: 1
        border.color: box.isFiltering ? box.pressedRing : VidavTheme.plateEdge
        Rectangle {
            objectName: "limitNoticeHover"
            anchors.fill: parent
            radius: parent.radius
            visible: bodyHover.hovered
            color: VidavTheme.surface
        }
    }

    // The statement, pressable as a whole.
    Item {
        id: statement
        objectName: "limitNoticeStatement"
        x: 14
        y: 10
        width: close.x - 10 - x
        height: box.height - 20
        Accessible.role: Accessible.StaticText
        Accessible.name: box.spoken

        Rectangle {
            id: tile
            width: 22
            height: 22
            radius: 6
            color: VidavTheme.wellFill
            border.width: 1
            border.color: VidavTheme.wellInsetRing
            Accessible.ignored: true
            TintedSymbol {
                anchors.centerIn: parent
                symbol: "exclamationmark.triangle.fill"
                side: 11
                tint: VidavTheme.atLimit
            }
        }
        Column {
            id: lines
            x: tile.width + 10
            width: parent.width - x
            spacing: 2
            Text {
                objectName: "limitNoticeTitle"
                width: parent.width
                text: box.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: VidavTheme.textPrimary
                font: VidavTheme.fontOfSize(13, Font.DemiBold)
                Accessible.ignored: true
            }
            Text {
                objectName: "limitNoticeSentence"
                visible: box.sentence !== ""
                width: parent.width
                text: box.sentence
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                color: VidavTheme.textSecondary
                font: VidavTheme.fontOfSize(12, Font.Normal)
                Accessible.ignored: true
            }
        }
        // The press layer over the whole statement: it narrows the list, or widens it again.
        Item {
            objectName: "limitNoticeFilter"
            anchors.fill: parent
            Accessible.role: Accessible.CheckBox
            Accessible.name: (L10n.revision, L10n.text("limit_box_filter"))
            Accessible.checkable: true
            Accessible.checked: box.isFiltering
            // Its value as the panel's other toggles give it: "1" while the list is narrowed, else "0".
            Accessible.description: box.isFiltering ? "1" : "0"
            Accessible.onPressAction: box.toggled()
            Accessible.onToggleAction: box.toggled()
            HoverHandler { id: bodyHover }
            TapHandler { onTapped: box.toggled() }
            Tooltip { tip: (L10n.revision, L10n.text("limit_box_filter")) }
        }
    }

    Item {
        id: close
        objectName: "limitNoticeDismiss"
        x: box.width - 14 - width
        y: 10
        width: 16
        height: 16
        Accessible.role: Accessible.Button
        Accessible.name: (L10n.revision, L10n.text("limit_box_dismiss"))
        Accessible.onPressAction: box.dismissed()
        TintedSymbol {
            anchors.centerIn: parent
            symbol: "xmark"
            side: 9
            tint: VidavTheme.textTertiary
            opacity: closeHover.hovered ? 1.0 : 0.8
        }
        HoverHandler { id: closeHover }
        TapHandler { onTapped: box.dismissed() }
        Tooltip { tip: (L10n.revision, L10n.text("limit_box_dismiss")) }
    }

    /// The help text of a control, through the panel's own delayed tooltip.
    component Tooltip: HoverHandler {
        id: site
        property string tip
        onHoveredChanged: {
            const item = site.parent
            if (box.tooltips)
                box.tooltips.hover("limit:" + item.objectName, tip,
                                   item.mapToItem(null, 0, 0, item.width, item.height), hovered)
        }
    }
}
