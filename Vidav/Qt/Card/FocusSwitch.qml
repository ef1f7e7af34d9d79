// The focus-lens switch: the focus word (shimmering while on), then the panel switch in a 54 × 24 seat scaled
// to 0.8 in a 43.2 × 19.2 frame. Its owner keeps the value (the "panelFocusLens" setting) and flips it.
import QtQuick
import Vidav

Row {
    id: root
    property bool on: false
    property bool reduceMotion: false
    signal toggled()

    spacing: CardWidgetStyle.focusSwitch.spacing

    FocusWord {
        objectName: "focusSwitchWord"
        word: (L10n.revision, L10n.text("focus_switch"))
        on: root.on
        reduceMotion: root.reduceMotion
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    Item {
        objectName: "focusSwitchFrame"
        width: CardWidgetStyle.focusSwitch.frameWidth
        height: CardWidgetStyle.focusSwitch.frameHeight
        anchors.verticalCenter: parent.verticalCenter
        PanelSwitch {
            objectName: "focusSwitchSeat"
            seatWidth: CardWidgetStyle.focusSwitch.seatWidth
            seatHeight: CardWidgetStyle.focusSwitch.seatHeight
            // The seat overflows its frame by fractions of a point on each side: centred exactly, not on
            // whole pixels as anchors would.
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            scale: CardWidgetStyle.focusSwitch.scale
            checked: root.on
            reduceMotion: root.reduceMotion
            accessibleName: (L10n.revision, L10n.text("focus_switch"))
            accessibleDescription: (L10n.revision, L10n.text("focus_switch_tip"))
            onToggled: root.toggled()
        }
    }
}
