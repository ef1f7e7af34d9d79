// The panel's own switch: a pill track with a pill knob that slides right when on, centred in a seat that
// answers clicks anywhere in it. It reports a flip; its owner keeps the value.
import QtQuick
import Vidav

Item {
    id: root
    property bool checked: false
    property real seatWidth: CardWidgetStyle.panelSwitch.trackWidth
    property real seatHeight: CardWidgetStyle.panelSwitch.trackHeight
    property bool reduceMotion: false
    property string accessibleName
    property string accessibleDescription
    signal toggled()

    implicitWidth: seatWidth
    implicitHeight: seatHeight
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: root.checked
    Accessible.name: root.accessibleName
    Accessible.description: root.accessibleDescription
    Accessible.onPressAction: root.toggled()
    Accessible.onToggleAction: root.toggled()

    Rectangle {
        id: track
        objectName: "switchTrack"
        width: CardWidgetStyle.panelSwitch.trackWidth
        height: CardWidgetStyle.panelSwitch.trackHeight
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        radius: height / 2
        color: VidavTheme[CardWidgetStyle.switchTrackInk(root.checked)]
        Behavior on color {
            enabled: !root.reduceMotion
            ColorAnimation { duration: CardWidgetStyle.switchFlipMs(false); easing: NotchAnimations.easing("micro") }
        }
        Rectangle {
            objectName: "switchKnob"
            width: CardWidgetStyle.panelSwitch.knobWidth
            height: CardWidgetStyle.panelSwitch.knobHeight
            x: CardWidgetStyle.switchKnobX(root.checked)
            y: CardWidgetStyle.panelSwitch.knobY
            radius: height / 2
            color: VidavTheme.switchKnob
            border.width: CardWidgetStyle.panelSwitch.knobEdgeWidth
            border.color: VidavTheme.switchKnobEdge
            Behavior on x {
                enabled: !root.reduceMotion
                NumberAnimation { duration: CardWidgetStyle.switchFlipMs(false); easing: NotchAnimations.easing("micro") }
            }
        }
    }
    TapHandler { onTapped: root.toggled() }
}
