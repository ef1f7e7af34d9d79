// The chevron on a card's identity line that opens and closes the card's conversation well by hand: down
// while closed, up while open, glowing in the card's state colour unless the card is at rest.
import QtQuick
import Vidav

Item {
    id: root
    required property QtObject wells
    property string sessionId
    property color stateInk: VidavTheme.textSecondary
    property bool isAtRest: false
    property bool reduceMotion: false
    readonly property bool isOpen: sessionId !== "" && wells.openSessionId === sessionId
    readonly property var look: wells.disclosure(isOpen, isAtRest, hover.containsMouse)
    readonly property string label: (L10n.revision, L10n.text(look.labelKey))

    width: 12
    height: 12
    opacity: look.opacity
    Accessible.role: Accessible.Button
    Accessible.name: label

    Item {
        id: art
        anchors.fill: parent
        rotation: root.look.rotation
        Behavior on rotation {
            enabled: !root.reduceMotion
            NumberAnimation { duration: 320; easing.type: Easing.OutCubic }
        }
        TintedSymbol {
            id: chevron
            objectName: "chevron"
            anchors.centerIn: parent
            symbol: "chevron.down"
            side: 9
            tint: root.stateInk
        }
        // Made the first time a glow shows, and kept: with shaders only (Qt's effects draw nothing on the
        // software scene graph, yet build their shaders as they are made).
        ShaderEffectLoader {
            anchors.fill: chevron
            z: -1
            wanted: root.look.outerGlow > 0 || root.look.innerGlow > 0
            source: "ChevronGlow.qml"
            onLoaded: {
                item.chevron = chevron
                item.ink = Qt.binding(() => root.stateInk)
                item.outerOpacity = Qt.binding(() => root.look.outerGlow)
                item.innerOpacity = Qt.binding(() => root.look.innerGlow)
            }
        }
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.wells.toggle(root.sessionId)
    }
}
