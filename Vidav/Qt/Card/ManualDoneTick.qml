// The round tick in a card's rail: marks the session done by hand, undoes that, or overrules a seal that
// evidence set. Marking plays a short pulse and a burst of dots.
import QtQuick
import Vidav

Item {
    id: tick
    required property QtObject model

    implicitWidth: 22
    implicitHeight: 22

    Accessible.role: Accessible.Button
    Accessible.name: model ? model.spokenLabel : ""
    Accessible.onPressAction: tick.model.click()

    TintedSymbol {
        id: icon
        objectName: "tickIcon"
        anchors.centerIn: parent
        side: 15
        symbol: tick.model && tick.model.checked ? "checkmark.circle" : "circle"
        tint: VidavTheme[tick.model ? tick.model.ink : "textTertiary"]
        transformOrigin: Item.Center
    }

    TickBurst {
        id: burst
        objectName: "tickBurst"
        anchors.centerIn: parent
        width: 48
        height: 48
        enabled: false
    }

    SequentialAnimation {
        id: pulse
        PropertyAction { target: icon; property: "scale"; value: 0.9 }
        NumberAnimation { target: icon; property: "scale"; to: 1.05; duration: 150; easing.type: Easing.InOutCubic }
        NumberAnimation { target: icon; property: "scale"; to: 1.0; duration: 100; easing.type: Easing.InOutCubic }
    }
    NumberAnimation {
        id: burstRun
        target: burst
        property: "progress"
        from: 0
        to: 1
        duration: 300
    }
    Connections {
        target: tick.model
        function onBurstChanged() {
            pulse.restart()
            burstRun.restart()
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onContainsMouseChanged: tick.model.pointerInSeat = containsMouse
        onClicked: tick.model.click()
    }
}
