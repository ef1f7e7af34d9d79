// A short fact on a capsule (cards, prompt plates, the appearance preview): an optional symbol, template image
// and brand image, then the text, all in one colour over a faint fill of it. Spoken as one element.
import QtQuick
import Vidav

Item {
    id: root
    property string text
    /// Digits of equal width where the font offers them.
    property bool tabular: false
    property color color: VidavTheme.textSecondary
    property string systemImage
    /// Drawn as a template in `color`.
    property url image
    /// Drawn in its own colours.
    property url brandImage
    /// The Claude sunburst before the text, in `color`.
    property bool sunburst: false
    property string spokenLabel
    property int weight: Font.Medium
    property real fillOpacity: 0.12

    implicitWidth: row.implicitWidth + 2 * CardWidgetStyle.badge.horizontalPadding
    implicitHeight: row.implicitHeight + 2 * CardWidgetStyle.badge.verticalPadding

    Accessible.role: Accessible.StaticText
    Accessible.name: root.spokenLabel !== "" ? root.spokenLabel : root.text

    Rectangle {
        objectName: "tagCapsule"
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a * root.fillOpacity)
    }
    Row {
        id: row
        x: CardWidgetStyle.badge.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: CardWidgetStyle.badge.spacing

        TintedSymbol {
            visible: root.systemImage !== ""
            symbol: root.systemImage
            tint: root.color
            side: CardWidgetStyle.badge.symbolSize
            anchors.verticalCenter: parent.verticalCenter
        }
        TintedSymbol {
            visible: root.image.toString() !== ""
            source: root.image
            tint: root.color
            side: 9.5
            anchors.verticalCenter: parent.verticalCenter
        }
        SunburstChip {
            visible: root.sunburst
            tint: root.color
            width: 9.5
            height: 9.5
            anchors.verticalCenter: parent.verticalCenter
        }
        Image {
            visible: root.brandImage.toString() !== ""
            source: root.brandImage
            width: 9.5
            height: 9.5
            sourceSize: Qt.size(29, 29)
            smooth: true
            mipmap: true
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "tagText"
            text: root.text
            textFormat: Text.PlainText
            font.family: VidavTheme.font("chip").family
            font.pixelSize: VidavTheme.font("chip").pixelSize
            font.weight: root.weight
            color: root.color
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
