// A button drawn as a small machined key cap: a dark well with a thin rim, an optional lamp and the label in
// capitals; 22 high, as wide as its label needs, dimmed while pressed.
import QtQuick
import Vidav

Item {
    id: root
    property string label
    /// "lit", "ring" or "none".
    property string lamp: "none"
    property color lampColor: VidavTheme.done
    property bool primary: false
    readonly property bool hovering: hover.hovered
    readonly property bool pressed: tap.pressed
    signal clicked()

    implicitWidth: row.implicitWidth + 2 * CardWidgetStyle.key.padding
    implicitHeight: CardWidgetStyle.key.height
    height: CardWidgetStyle.key.height
    opacity: pressed ? CardWidgetStyle.key.pressedOpacity : 1
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: root.clicked()

    Rectangle {
        objectName: "keyWell"
        anchors.fill: parent
        radius: CardWidgetStyle.key.cornerRadius
        color: VidavTheme.wellFill
        border.width: CardWidgetStyle.key.rimWidth
        border.color: VidavTheme[CardWidgetStyle.keyRimInk(root.hovering)]
        Behavior on border.color {
            ColorAnimation { duration: CardWidgetStyle.key.hoverMs; easing: NotchAnimations.easing("micro") }
        }
    }
    Row {
        id: row
        objectName: "keyRow"
        x: CardWidgetStyle.key.padding
        anchors.verticalCenter: parent.verticalCenter
        spacing: CardWidgetStyle.key.lampSpacing
        KeyLampView {
            objectName: "keyLamp"
            kind: root.lamp
            color: root.lampColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "keyLabel"
            text: CardWidgetStyle.keyLabel(root.label)
            textFormat: Text.PlainText
            font.family: VidavTheme.font("chip").family
            font.pixelSize: VidavTheme.font("chip").pixelSize
            font.weight: VidavTheme.font("chip").weight
            font.letterSpacing: CardWidgetStyle.key.letterSpacing
            color: VidavTheme[CardWidgetStyle.keyLabelInk(root.primary, root.hovering)]
            Behavior on color {
                ColorAnimation { duration: CardWidgetStyle.key.hoverMs; easing: NotchAnimations.easing("micro") }
            }
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    HoverHandler { id: hover }
    TapHandler { id: tap; onTapped: root.clicked() }
}
