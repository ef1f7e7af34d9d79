// The account meters at the foot of the list: a hairline, then one line per account with its provider mark,
// its name, its plan, the five-hour and week windows (name, bar, percentage) and, as room allows, its hourly
// sparkline and when the week resets. Every value comes finished from the meter's display; stale readings
// dim, the red of a window near its limit does not.
import QtQuick
import Vidav

Column {
    id: block
    objectName: "accountMeterRows"
    /// One map of display values per row, in the order drawn.
    property var rows: []
    /// The panel's tooltip centre; no tooltips without one.
    property QtObject tooltips: null

    visible: rows.length > 0
    height: visible ? implicitHeight : 0
    topPadding: 2
    bottomPadding: 2

    Item {
        width: block.width
        height: 1 + 3
        Rectangle {
            objectName: "meterHairline"
            x: 16
            width: parent.width - 32
            height: 1
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: VidavTheme.cardEdge }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        Accessible.ignored: true
    }

    Repeater {
        model: block.rows
        delegate: Item {
            id: meterRow
            required property var modelData
            readonly property var d: modelData
            readonly property real dim: d.isStale ? 0.8 : 1.0
            objectName: "accountMeterRow"
            width: block.width
            height: line.height + 6
            Accessible.role: Accessible.StaticText
            Accessible.name: d.tooltip

            Row {
                id: line
                x: 16
                y: 3
                spacing: 6
                height: Math.max(label.implicitHeight, 12)

                Row {
                    spacing: 4
                    anchors.verticalCenter: parent.verticalCenter
                    MeterProviderMark {
                        objectName: "meterProviderMark"
                        size: 12
                        provider: meterRow.d.provider
                        opacity: meterRow.dim
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    MeterText {
                        id: label
                        objectName: "meterLabel"
                        width: 96
                        text: meterRow.d.label
                        elide: Text.ElideRight
                        color: VidavTheme.textSecondary
                        opacity: meterRow.dim
                    }
                }
                Item {
                    objectName: "meterTier"
                    width: 56
                    height: Math.max(tier.height, 1)
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                    Rectangle {
                        id: tier
                        visible: meterRow.d.tierText !== ""
                        width: tierText.implicitWidth + 8
                        height: tierText.implicitHeight + 2
                        radius: 4
                        color: VidavTheme.wellFill
                        border.width: 1
                        border.color: VidavTheme.wellInsetRing
                        Text {
                            id: tierText
                            anchors.centerIn: parent
                            text: meterRow.d.tierText.toUpperCase()
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            color: VidavTheme.textTertiary
                            opacity: meterRow.dim
                            font: VidavTheme.fontOfSize(8, Font.DemiBold)
                        }
                    }
                }
                WindowGroup {
                    objectName: "meterFiveHour"
                    name: meterRow.d.fiveHourLabel
                    fill: meterRow.d.fiveHourFill
                    hue: meterRow.d.fiveHourHue
                    alpha: meterRow.d.fiveHourAlpha
                    hot: meterRow.d.fiveHourHot
                    figure: meterRow.d.fiveHourText
                    dim: meterRow.dim
                }
                MeterText {
                    text: "\u00b7"
                    color: VidavTheme.restStroke
                    opacity: meterRow.dim
                    Accessible.ignored: true
                }
                WindowGroup {
                    objectName: "meterWeek"
                    name: meterRow.d.sevenDayLabel
                    fill: meterRow.d.sevenDayFill
                    hue: meterRow.d.sevenDayHue
                    alpha: meterRow.d.sevenDayAlpha
                    hot: meterRow.d.sevenDayHot
                    figure: meterRow.d.sevenDayText
                    dim: meterRow.dim
                }
            }

            // The trailing cluster: the sparkline and the phrase when both fit, else the phrase alone, cut when
            // even it does not.
            Row {
                id: trailing
                readonly property real room: meterRow.width - 16 - (line.x + line.width + 8)
                readonly property bool withSparkline: sparkline.text !== ""
                                                      && sparkline.implicitWidth + 8 + phrase.implicitWidth <= room
                x: meterRow.width - 16 - width
                y: line.y
                height: line.height
                spacing: 8
                MeterText {
                    id: sparkline
                    objectName: "meterSparkline"
                    visible: trailing.withSparkline
                    text: meterRow.d.activityText
                    font: VidavTheme.fontOfSize(8, Font.Normal)
                    opacity: meterRow.d.isStale ? 0.25 : 0.4
                }
                MeterText {
                    id: phrase
                    objectName: "meterTrailing"
                    visible: text !== ""
                    width: Math.min(implicitWidth, Math.max(0, trailing.room))
                    text: meterRow.d.trailingText.toUpperCase()
                    elide: Text.ElideRight
                    opacity: meterRow.dim
                }
            }

            HoverHandler {
                onHoveredChanged: {
                    if (block.tooltips)
                        block.tooltips.hover("meter:" + meterRow.d.accountKey, meterRow.d.tooltip,
                                             meterRow.mapToItem(null, 0, 0, meterRow.width, meterRow.height),
                                             hovered)
                }
            }
        }
    }

    component MeterText: Text {
        textFormat: Text.PlainText
        maximumLineCount: 1
        color: VidavTheme.textTertiary
        font: VidavTheme.font("instrument")
        Component.onCompleted: font.letterSpacing = 0.9
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }

    /// One window: its name, its bar and its percentage. Without a reading the bar is its bare track and
    /// the percentage a dash.
    component WindowGroup: Row {
        id: group
        property string name
        property real fill: -1
        property var hue: null
        property real alpha: 1
        property bool hot: false
        property string figure
        property real dim: 1
        spacing: 5
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        MeterText {
            text: group.name.toUpperCase()
            opacity: group.dim
        }
        Item {
            objectName: "windowBar"
            width: 30
            height: 4
            anchors.verticalCenter: parent.verticalCenter
            readonly property color ink: group.hue ? Qt.rgba(group.hue.r, group.hue.g, group.hue.b, group.alpha)
                                                   : VidavTheme.textTertiary
            Rectangle {
                objectName: "windowTrack"
                anchors.fill: parent
                radius: 2
                color: VidavTheme.cardEdge
            }
            RoundedGlow {
                visible: group.hot && group.hue !== null && group.fill >= 0
                anchors.fill: barFill
                glowRadius: 3
                spread: 0
                cornerRadius: 2 + glowRadius
                color: group.hue ? Qt.rgba(group.hue.r, group.hue.g, group.hue.b, group.alpha * 0.6) : "transparent"
            }
            Rectangle {
                id: barFill
                objectName: "windowFill"
                visible: group.fill >= 0
                width: Math.max(group.fill * 30, 2)
                height: 4
                radius: 2
                color: parent.ink
            }
        }
        MeterText {
            objectName: "windowFigure"
            width: 34
            horizontalAlignment: Text.AlignRight
            text: group.figure
            font: VidavTheme.fontOfSize(VidavTheme.font("instrument").pixelSize, Font.DemiBold)
            color: group.hue ? Qt.rgba(group.hue.r, group.hue.g, group.hue.b, group.alpha) : VidavTheme.textTertiary
            opacity: group.hue ? 1 : group.dim
        }
    }
}
