// A line or block of text that, when its string changes, blurs out, swaps the string and blurs back in. The
// state behind it decides what is drawn and when; this file draws it: the displayed text blurred with radius
// blur × 4 at opacity 1 − 0.15 × blur, as one group (a blurred picture of the whole text, made on the CPU so
// that every scene graph draws it). At rest it is a plain Text and costs nothing more.
import QtQuick
import Vidav

Item {
    id: root
    property string text
    property font font: VidavTheme.font("body")
    property color color: VidavTheme.textPrimary
    /// The most lines shown; 0 for no limit.
    property int lineLimit: 0
    property int elide: Text.ElideRight
    property bool reduceMotion: false
    /// The swap's state; a test hands in one over its own queue.
    property MorphTextState morph: MorphTextState {}
    /// The blur as drawn now, following the state's over its curve.
    property real shownBlur: 0
    /// The string drawn now.
    readonly property string displayed: morph ? morph.displayed : ""

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Binding { target: root.morph; when: root.morph !== null; property: "reduceMotion"; value: root.reduceMotion }
    Binding { target: root.morph; when: root.morph !== null; property: "text"; value: root.text }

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

    NumberAnimation { id: blurAnimation; objectName: "morphBlurMotion"; target: root; property: "shownBlur" }
    Connections {
        target: root.morph
        function onMorphed() { root.follow() }
    }
    Component.onCompleted: root.shownBlur = root.morph.blur
    // The swapped string is pictured anew, still blurred.
    onDisplayedChanged: blurred.retake()

    // The text and its blurred picture fade as one.
    Item {
        anchors.fill: parent
        opacity: 1 - 0.15 * root.shownBlur

        // The sharp text, out of sight while its blurred picture stands for it.
        Item {
            anchors.fill: parent
            opacity: blurred.shown ? 0 : 1
            Text {
                id: label
                objectName: "morphLabel"
                width: root.width
                height: root.height
                // Texts come from sessions' data: never read as markup.
                textFormat: Text.PlainText
                text: root.displayed
                font: root.font
                color: root.color
                wrapMode: root.lineLimit === 1 ? Text.NoWrap : Text.Wrap
                maximumLineCount: root.lineLimit > 0 ? root.lineLimit : 2147483647
                elide: root.elide
                verticalAlignment: Text.AlignVCenter
            }
        }
        BlurredSnapshot {
            id: blurred
            objectName: "morphBlur"
            anchors.fill: parent
            source: label
            radius: root.shownBlur * 4
        }
    }
}
