// The panel's own switch: a pill track with a pill knob that slides right when on, centred in a seat that
// answers clicks anywhere in it. It reports a flip; its owner keeps the value.
import QtQuick
import Vidav

Item {
    id: root
    property bool checked: false
    property real seatWidth: CardPieces.panelSwitch.trackWidth
    property real seatHeight: CardPieces.panelSwitch.trackHeight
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
        width: CardPieces.panelSwitch.trackWidth
        height: CardPieces.panelSwitch.trackHeight
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        radius: height / 2
        color: VidavTheme[CardPieces.switchTrackInk(root.checked)]
        Behavior on color {
            enabled: !root.reduceMotion
            ColorAnimation { duration: CardPieces.switchFlipMs(false); easing: NotchAnimations.easing("micro") }
        }
        Rectangle {
            objectName: "switchKnob"
            width: CardPieces.panelSwitch.knobWidth
            height: CardPieces.panelSwitch.knobHeight
            x: CardPieces.switchKnobX(root.checked)
            y: CardPieces.panelSwitch.knobY
            radius: height / 2
            color: VidavTheme.switchKnob
            border.width: CardPieces.panelSwitch.knobEdgeWidth
            border.color: VidavTheme.switchKnobEdge
            Behavior on x {
                enabled: !root.reduceMotion
                NumberAnimation { duration: CardPieces.switchFlipMs(false); easing: NotchAnimations.easing("micro") }
            }
        }
    }
    TapHandler { onTapped: root.toggled() }
}
