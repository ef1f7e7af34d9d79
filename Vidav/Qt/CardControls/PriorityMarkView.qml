// The priority mark beside a card's state word or in its meta row: "!" in the group-header font, or a star
// in the 9 pt semibold symbol size. While `marked` turns on it settles in (fading in from 1.35 times its size
// on the settle curve); it leaves at once, and under reduced motion it also enters at once. A caller that
// draws a motion frame itself sets `motionKind` ("settle" or "breath") and `motionT`.
import QtQuick
import Vidav

Item {
    id: root
    property bool marked: true
    property string glyph: "bang"
    property color ink: VidavTheme.parked
    property bool reduceMotion: false
    property string motionKind: ""
    property real motionT: 1
    readonly property bool settling: settle.running
    readonly property var frame: CardControlStyle.markFrame(motionKind, motionT)
    property bool wasMarked: marked

    visible: marked
    implicitWidth: glyph === "star" ? star.implicitWidth : bang.implicitWidth
    implicitHeight: glyph === "star" ? star.implicitHeight : bang.implicitHeight
    width: implicitWidth
    height: implicitHeight
    opacity: frame.opacity
    scale: frame.scale
    transformOrigin: Item.Center
    Accessible.ignored: true

    onMarkedChanged: {
        const animates = CardControlStyle.markEntryAnimates(wasMarked, marked, reduceMotion)
        wasMarked = marked
        settle.stop()
        if (animates) {
            motionKind = "settle"
            motionT = 0
            settle.start()
        } else {
            motionKind = ""
            motionT = 1
        }
    }

    NumberAnimation {
        id: settle
        target: root
        property: "motionT"
        from: 0
        to: 1
        duration: CardControlStyle.measures.settleMs
        easing.type: Easing.Linear
        onFinished: root.motionKind = ""
    }

    Text {
        id: bang
        objectName: "markBang"
        visible: root.glyph !== "star"
        text: "!"
        font: VidavTheme.font("groupHeader")
        color: root.ink
    }
    TintedSymbol {
        id: star
        objectName: "markStar"
        visible: root.glyph === "star"
        symbol: "star.fill"
        side: CardControlStyle.measures.starPointSize
        tint: root.ink
    }
}
