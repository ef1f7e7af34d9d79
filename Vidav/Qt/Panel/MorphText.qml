// A line or block of text that, when its string changes, blurs out, swaps the string and blurs back in. The
// state behind it decides what is drawn and when; this file draws it: the displayed text blurred with radius
// blur × 4 at opacity 1 − 0.15 × blur, as one group.
import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

Item {
    id: root
    property string text
    property font font: VidavTheme.font("body")
    property color color: VidavTheme.textPrimary
    /// The most lines shown; 0 for no limit.
    property int lineLimit: 0
    property bool reduceMotion: false
    /// The swap's state; a test hands in one over its own queue.
    property MorphTextState morph: MorphTextState {}
    /// The blur as drawn now, following the state's over its curve.
    property real shownBlur: 0

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Binding { target: root.morph; property: "reduceMotion"; value: root.reduceMotion }
    Binding { target: root.morph; property: "text"; value: root.text }

    function follow() {
        // The swap itself only changes the string: a blur already on its way to the same value goes on.
        if (blurAnimation.running && blurAnimation.to === root.morph.blur)
            return
        blurAnimation.stop()
        if (root.morph.blurDuration <= 0) {
            root.shownBlur = root.morph.blur
            return
        }
        blurAnimation.from = root.shownBlur
        blurAnimation.to = root.morph.blur
        blurAnimation.duration = root.morph.blurDuration
        blurAnimation.easing = root.morph.blurEasing
        blurAnimation.start()
    }

    NumberAnimation { id: blurAnimation; target: root; property: "shownBlur" }
    Connections {
        target: root.morph
        function onMorphed() { root.follow() }
    }
    Component.onCompleted: root.shownBlur = root.morph.blur

    Text {
        id: label
        objectName: "morphLabel"
        width: root.width
        // Texts come from sessions' data: never read as markup.
        textFormat: Text.PlainText
        text: root.morph.displayed
        font: root.font
        color: root.color
        wrapMode: root.lineLimit === 1 ? Text.NoWrap : Text.Wrap
        maximumLineCount: root.lineLimit > 0 ? root.lineLimit : 2147483647
        elide: Text.ElideRight
        // While blurred, the effect below draws it instead, where shaders draw; the software scene graph
        // shows the text as it is.
        visible: root.shownBlur === 0 || GraphicsInfo.api === GraphicsInfo.Software
    }
    FastBlur {
        id: blurred
        objectName: "morphBlur"
        anchors.fill: label
        source: label
        visible: root.shownBlur > 0 && GraphicsInfo.api !== GraphicsInfo.Software
        radius: root.shownBlur * 4
        transparentBorder: true
        opacity: 1 - 0.15 * root.shownBlur
    }
}
